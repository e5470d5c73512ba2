# SPDX-License-Identifier: Apache-2.0
# Two builds of one commit in different directories must give the same bytes.
#
# No path of the checkout or of the build tree may reach the objects: the
# prefix maps rewrite __FILE__ and debug information. GCC takes the last map
# that matches, so the build tree (often inside the checkout) comes second.
#
# The time stamps come from SOURCE_DATE_EPOCH: the environment's when set,
# otherwise the time of the last commit. RESAMPLE_SOURCE_DATE_EPOCH is empty
# when neither exists (a tarball without git), and the packages then carry the
# time they were made.
option(RESAMPLE_REPRODUCIBLE "Keep build paths out of the objects" OFF)

if(RESAMPLE_REPRODUCIBLE)
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                      "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
endif()

set(RESAMPLE_SOURCE_DATE_EPOCH "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(RESAMPLE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE RESAMPLE_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET
                    RESULT_VARIABLE git_status)
    if(NOT git_status EQUAL 0)
      set(RESAMPLE_SOURCE_DATE_EPOCH "")
    endif()
  endif()
endif()
if(NOT RESAMPLE_SOURCE_DATE_EPOCH MATCHES "^[0-9]*$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${RESAMPLE_SOURCE_DATE_EPOCH}'")
endif()
