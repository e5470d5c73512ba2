# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts where. A plain install follows GNUInstallDirs:
# bin/ (the program, and the user's tools as resample_lines-plot,
# resample_lines-failures and resample_lines-write), share/resample_lines/ (the Slurm script, which
# sbatch is given by its path), share/man/man1/, share/doc/resample_lines/
# (README.md, and the pages it names under docs/, where it names them). The package preset turns
# on RESAMPLE_DEBIAN_LAYOUT, which installs what a Debian package needs
# instead: the manual page and the change logs compressed with gzip -9n (no
# name and no time in the header), and a machine-readable copyright file in
# place of LICENSE, which Debian keeps once for every package.
#
# The package preset also fills the component `portable`, left out of a plain
# `cmake --install`: the static program (resample_lines_static, installed as
# resample_lines) with the plain layout under bin/ and share/, for the release
# tarball that a user unpacks into ~/.local.
include(GNUInstallDirs)

option(RESAMPLE_DEBIAN_LAYOUT "Install the documents as a Debian package wants them" OFF)

set(resample_man_page "${PROJECT_SOURCE_DIR}/docs/resample_lines.1")
file(GLOB resample_doc_pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.md")
list(SORT resample_doc_pages)

# The tools and the documents every layout has; `docdir` is where the
# documents go, and the rest of the arguments are added to every rule.
function(resample_install_tools_and_docs docdir)
  install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/plot_lines.py"
          DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME resample_lines-plot ${ARGN})
  install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/batch_failures.sh"
          DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME resample_lines-failures ${ARGN})
  install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/batch_write.sh"
          DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME resample_lines-write ${ARGN})
  install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/slurm_array.sh"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/resample_lines" ${ARGN})
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${docdir}" ${ARGN})
  install(FILES ${resample_doc_pages} DESTINATION "${docdir}/docs" ${ARGN})
endfunction()

install(TARGETS resample_lines)
resample_install_tools_and_docs("${CMAKE_INSTALL_DOCDIR}")

# The manual page in the source names a plain version ("resample_lines 0.2.0"),
# so that `man -l docs/resample_lines.1` reads well; the installed page names
# the project's version in its place. Anything else passes through unchanged.
if(EXISTS "${resample_man_page}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${resample_man_page}")
  file(READ "${resample_man_page}" resample_man_text)
  string(REGEX REPLACE "resample_lines [0-9]+\\.[0-9]+\\.[0-9]+" "resample_lines ${PROJECT_VERSION}"
         resample_man_text "${resample_man_text}")
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/man/resample_lines.1" CONTENT "${resample_man_text}"
       @ONLY)
endif()

# The manual page as it is and the change log and license as files of their
# own: the plain layout's documents beyond those of every layout.
function(resample_install_plain_docs docdir)
  if(EXISTS "${resample_man_page}")
    install(FILES "${PROJECT_BINARY_DIR}/man/resample_lines.1"
            DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" ${ARGN})
  endif()
  install(FILES "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/LICENSE"
          DESTINATION "${docdir}" ${ARGN})
endfunction()

if(NOT RESAMPLE_DEBIAN_LAYOUT)
  resample_install_plain_docs("${CMAKE_INSTALL_DOCDIR}")
  return()
endif()

# The tarball's tree is the plain install's, whatever the package's docdir.
if(TARGET resample_lines_static)
  set(portable_docdir "${CMAKE_INSTALL_DATAROOTDIR}/doc/resample_lines")
  install(TARGETS resample_lines_static COMPONENT portable EXCLUDE_FROM_ALL)
  resample_install_tools_and_docs("${portable_docdir}" COMPONENT portable EXCLUDE_FROM_ALL)
  resample_install_plain_docs("${portable_docdir}" COMPONENT portable EXCLUDE_FROM_ALL)
endif()

find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(debian_dir "${PROJECT_BINARY_DIR}/debian")
set(debian_outputs
    "${debian_dir}/changelog.gz"
    "${debian_dir}/changelog.Debian.gz")

# The newest entry of the Debian change log is dated by SOURCE_DATE_EPOCH. The
# value is kept in a file, rewritten only when it changes, so that a new commit
# dates the log again without a clean build.
file(MAKE_DIRECTORY "${debian_dir}")
file(CONFIGURE OUTPUT "${debian_dir}/source_date_epoch" CONTENT "${RESAMPLE_SOURCE_DATE_EPOCH}\n")

add_custom_command(
  OUTPUT "${debian_dir}/changelog.gz"
  COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${debian_dir}/changelog"
  COMMAND "${GZIP_EXECUTABLE}" -9nf "${debian_dir}/changelog"
  DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
  COMMENT "Compressing the change log"
  VERBATIM)

add_custom_command(
  OUTPUT "${debian_dir}/changelog.Debian.gz"
  COMMAND sh "${PROJECT_SOURCE_DIR}/tools/debian_changelog.sh"
          "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${debian_dir}/changelog.Debian"
          "${RESAMPLE_PACKAGE_NAME}" "${PROJECT_VERSION}" "${RESAMPLE_DEBIAN_REVISION}"
          "${RESAMPLE_MAINTAINER}" "${RESAMPLE_SOURCE_DATE_EPOCH}"
  COMMAND "${GZIP_EXECUTABLE}" -9nf "${debian_dir}/changelog.Debian"
  DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/tools/debian_changelog.sh"
          "${debian_dir}/source_date_epoch"
  COMMENT "Writing the Debian change log from CHANGELOG.md"
  VERBATIM)

if(EXISTS "${resample_man_page}")
  add_custom_command(
    OUTPUT "${debian_dir}/resample_lines.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_BINARY_DIR}/man/resample_lines.1" "${debian_dir}"
    COMMAND "${GZIP_EXECUTABLE}" -9nf "${debian_dir}/resample_lines.1"
    DEPENDS "${PROJECT_BINARY_DIR}/man/resample_lines.1"
    COMMENT "Compressing the manual page"
    VERBATIM)
  list(APPEND debian_outputs "${debian_dir}/resample_lines.1.gz")
  install(FILES "${debian_dir}/resample_lines.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

add_custom_target(debian-docs ALL DEPENDS ${debian_outputs})

install(FILES "${debian_dir}/changelog.gz" "${debian_dir}/changelog.Debian.gz"
              "${PROJECT_SOURCE_DIR}/packaging/copyright"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
        RENAME "${RESAMPLE_PACKAGE_NAME}")
