# SPDX-License-Identifier: Apache-2.0
# Run by cpack after it writes the packages (CPACK_POST_BUILD_SCRIPTS).
#
# CPack's DEB generator copies into each ar member header the mode of the
# temporary file it archived, which depends on the umask of whoever builds the
# package. dpkg ignores those modes, but they would make the same commit give
# different bytes; each one is set to what a 022 umask gives. Only the 8-byte
# mode fields are rewritten, in place.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  set(mode_file "${package}.member-mode")
  file(WRITE "${mode_file}" "100644  ")
  set(header 8)
  while(header LESS package_size)
    math(EXPR size_field "${header} + 48")
    math(EXPR mode_field "${header} + 40")
    math(EXPR end_field "${header} + 58")
    file(READ "${package}" member_size OFFSET ${size_field} LIMIT 10)
    file(READ "${package}" end_marker OFFSET ${end_field} LIMIT 2)
    string(STRIP "${member_size}" member_size)
    if(NOT end_marker STREQUAL "`\n" OR NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_field} conv=notrunc status=none
                    INPUT_FILE "${mode_file}"
                    RESULT_VARIABLE dd_status)
    if(NOT dd_status EQUAL 0)
      message(FATAL_ERROR "${package}: cannot rewrite the mode at byte ${mode_field}")
    endif()
    # Members start on even offsets.
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()
