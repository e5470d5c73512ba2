# SPDX-License-Identifier: Apache-2.0
# Runs the converter in WORKDIR and compares its results with EXPECTED.
execute_process(
  COMMAND "${BINARY}"
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_FILE "${WORKDIR}/summary.txt"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "resample_lines ended with status ${status}")
endif()
foreach(pair "extract_lines_forvelocitynew.dat" "summary.txt")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files "${WORKDIR}/${pair}" "${EXPECTED}/${pair}"
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${WORKDIR}/${pair} differs from ${EXPECTED}/${pair}")
  endif()
endforeach()
message(STATUS "Output file:     ${WORKDIR}/extract_lines_forvelocitynew.dat")
message(STATUS "Standard output: ${WORKDIR}/summary.txt")
message(STATUS "Both match examples/expected/ byte for byte.")
