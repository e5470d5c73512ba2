# SPDX-License-Identifier: Apache-2.0
# The project version reaches the program through a generated header, so that
# the package, the documents and the program's own answer cannot disagree.
configure_file("${CMAKE_CURRENT_LIST_DIR}/resample_version.h.in"
               "${PROJECT_BINARY_DIR}/generated/resample_version.h" @ONLY)
target_include_directories(resample_core PUBLIC "${PROJECT_BINARY_DIR}/generated")
