# SPDX-License-Identifier: Apache-2.0
# The Debian package and the release tarball: `cmake --workflow --preset
# package` writes both into build/package/.
set(RESAMPLE_PACKAGE_NAME resample-lines)
set(RESAMPLE_DEBIAN_REVISION 1)
set(RESAMPLE_MAINTAINER "resample_lines developers <resample-lines@localhost>")

include("${CMAKE_CURRENT_LIST_DIR}/install.cmake")

set(CPACK_PACKAGE_NAME "${RESAMPLE_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "resample_lines developers")
set(CPACK_PACKAGE_CONTACT "${RESAMPLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "rewrite sampled velocity lines as 300 points along z")
set(CPACK_PACKAGE_DESCRIPTION
"resample_lines rewrites the point lists of the eleven sampled lines (velocity
extraction lines) in extract_lines_forvelocity.dat as lines of exactly 300
points along z, in extract_lines_forvelocitynew.dat. Each line keeps the x and
y of its first point, and its z steps upward by 0.2 from its first z. One
summary record per line goes to standard output.

The files are written in fixed columns and are compared byte for byte by the
processing chains that run the program, so every column, rounding, message
and exit status is fixed.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${RESAMPLE_DEBIAN_REVISION}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RESAMPLE_MAINTAINER}")
# The dependencies are whatever the linked binary needs, so they follow the
# link mode instead of a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plot tool is a Python script (the Debian interpreter its first line
# names) and draws with matplotlib; the batch tools are shell and awk, which
# every Debian system has.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The release tarball: the static program, which runs on any x86-64 Linux.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}-${CMAKE_SYSTEM_NAME}" resample_platform)
set(RESAMPLE_TARBALL_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${resample_platform}")

# CPack reads SOURCE_DATE_EPOCH for the time stamps in the archives; the
# project config file hands it the value found at configure time when the
# caller did not set one.
configure_file("${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake.in"
               "${PROJECT_BINARY_DIR}/cpack_options.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/cpack_options.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb_member_modes.cmake")

include(CPack)
