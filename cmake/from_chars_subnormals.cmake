# SPDX-License-Identifier: Apache-2.0
# Refuses a C++ standard library whose std::from_chars does not round
# subnormal results correctly. The converter reads every number with it, and a
# library that converts through strtod flushes subnormals to zero or reports
# them out of range: the output would change without a word.
#
# The check builds and runs cmake/from_chars_subnormals.cpp with this build's
# compiler and flags, once for each compiler and set of flags, linking the C++
# runtime as the program does: statically, except under the sanitizers. A
# check run against the system's shared libstdc++ would test another library
# than the program carries when the compiler is older than the system's own. When the build
# cannot run what it compiles (cross-compiling without
# CMAKE_CROSSCOMPILING_EMULATOR), the check is only compiled, and the program
# is left in the build tree to be run on the target.

function(resample_check_from_chars_subnormals)
  set(source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/from_chars_subnormals.cpp")
  set(link_options "")
  if(NOT RESAMPLE_SANITIZE)
    set(link_options -static-libstdc++ -static-libgcc)
  endif()
  set(key "${CMAKE_CXX_COMPILER}|${CMAKE_CXX_COMPILER_VERSION}|${CMAKE_CXX_FLAGS}|${CMAKE_EXE_LINKER_FLAGS}|${link_options}")
  if(RESAMPLE_FROM_CHARS_CHECKED STREQUAL key)
    return()
  endif()

  set(library "C++ standard library of ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} (${CMAKE_CXX_COMPILER})")
  string(CONCAT advice
    "Build with a standard library whose std::from_chars for double rounds correctly, for "
    "example that of GCC 12 or later (Debian 12: apt-get install g++), or clang using that "
    "libstdc++: choose the compiler with CMAKE_CXX_COMPILER (or add -stdlib=libstdc++ to "
    "CMAKE_CXX_FLAGS for clang) in a new build directory.")

  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(program "${CMAKE_BINARY_DIR}/from_chars_subnormals_check")
    try_compile(compiled
      SOURCES "${source}"
      CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
      LINK_OPTIONS ${link_options}
      OUTPUT_VARIABLE compile_output
      COPY_FILE "${program}")
  else()
    try_run(run_status compiled
      SOURCES "${source}"
      CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
      LINK_OPTIONS ${link_options}
      COMPILE_OUTPUT_VARIABLE compile_output
      RUN_OUTPUT_VARIABLE run_output)
  endif()

  if(NOT compiled)
    message(FATAL_ERROR
      "The ${library} has no std::from_chars for double (C++20 <charconv>) or no std::bit_cast, "
      "which resample_lines needs.\n${advice}\nCompiler output:\n${compile_output}")
  endif()

  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    # Not remembered: the warning stays until the check has run somewhere.
    message(WARNING
      "Cross-compiling: whether std::from_chars rounds subnormal numbers correctly could not "
      "be checked here. Run ${program} on the target: it must end with status 0 (it prints "
      "every text it converts wrong). Or set CMAKE_CROSSCOMPILING_EMULATOR.")
    return()
  endif()

  # The program's first line names the library it was linked with.
  string(REGEX REPLACE "\n.*" "" name "${run_output}")
  if(NOT run_status EQUAL 0)
    message(FATAL_ERROR
      "std::from_chars of ${name}, the ${library}, does not round subnormal numbers correctly: "
      "resample_lines would write wrong values for them. The check ${source} ended with "
      "${run_status}:\n${run_output}\n${advice}")
  endif()
  message(STATUS "std::from_chars of ${name} rounds subnormal numbers correctly")
  set(RESAMPLE_FROM_CHARS_CHECKED "${key}" CACHE INTERNAL
      "Compiler and flags whose std::from_chars passed the subnormal rounding check")
endfunction()

resample_check_from_chars_subnormals()
