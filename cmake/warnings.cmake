# SPDX-License-Identifier: Apache-2.0
# One place for the warning flags; -Werror comes from the presets
# (CMAKE_COMPILE_WARNING_AS_ERROR) so that a newer compiler cannot break a user's build.
function(resample_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
endfunction()
