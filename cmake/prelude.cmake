# SPDX-License-Identifier: Apache-2.0
if(CMAKE_SOURCE_DIR STREQUAL CMAKE_BINARY_DIR)
  message(FATAL_ERROR
    "In-source builds are not supported. Use a preset, for example:\n"
    "  cmake --workflow --preset test\n"
    "and remove the CMakeCache.txt and CMakeFiles/ this attempt left behind.")
endif()
