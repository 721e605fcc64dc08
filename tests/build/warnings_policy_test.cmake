# Release builds report warnings without failing on them; the build under test (dev, CI) fails on them.
# Run with -DSOURCE=<repository> -DSCRATCH=<scratch folder> -DTESTED_COMMANDS=<this build's compile_commands.json>
# -DTESTED_WERROR=<this build's KESTRUNE_WARNINGS_AS_ERRORS>.
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --preset release -S "${SOURCE}" -B "${SCRATCH}" -DKESTRUNE_BUILD_DESKTOP=OFF
  WORKING_DIRECTORY "${SOURCE}"
  RESULT_VARIABLE configured
  OUTPUT_VARIABLE configure_output
  ERROR_VARIABLE configure_output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the release preset failed:\n${configure_output}")
endif()

file(READ "${SCRATCH}/compile_commands.json" release_commands)
file(REMOVE_RECURSE "${SCRATCH}")
if(NOT release_commands MATCHES "-Wall")
  message(FATAL_ERROR "release build compiles without the project's warnings")
endif()
if(release_commands MATCHES "-Werror")
  message(FATAL_ERROR "release build turns warnings into errors")
endif()

file(READ "${TESTED_COMMANDS}" tested_commands)
if(TESTED_WERROR AND NOT tested_commands MATCHES "-Werror")
  message(FATAL_ERROR "this build asks for warnings as errors but compiles without -Werror")
endif()
if(NOT TESTED_WERROR AND tested_commands MATCHES "-Werror")
  message(FATAL_ERROR "this build turns warnings into errors without being asked to")
endif()
