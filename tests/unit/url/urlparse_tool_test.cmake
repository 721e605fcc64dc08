# Runs urlparse on a fixed set of lines and compares its output with the expected lines.
# Arguments: -DURLPARSE=<tool> -DINPUT=<jsonl file> -DEXPECTED=<jsonl file>
execute_process(
  COMMAND "${URLPARSE}"
  INPUT_FILE "${INPUT}"
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "urlparse exited with ${status}: ${errors}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "urlparse output differs.\n--- expected\n${expected}--- actual\n${actual}")
endif()
