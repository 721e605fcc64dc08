# The project's own code is compiled with a wide set of warnings. The dev, sanitizer and fuzzing presets (and so
# CI) turn them into errors; release builds only report them, so a newer compiler on a user's machine, with
# warnings this one does not know, still builds the application.
# -Wnull-dereference is left out: at -O3 GCC 12 reports it inside the standard library's stream buffers, where
# no null pointer can occur. For the same reason -Wrestrict is off in optimised builds: GCC 12 misreads
# std::string concatenation there. The fuzzing build uses clang, which lacks GCC's -Wduplicated-cond and
# -Wlogical-op.
option(KESTRUNE_WARNINGS_AS_ERRORS "Treat compiler warnings in the project's own code as errors" OFF)

add_library(kestrune_warnings INTERFACE)
target_compile_options(kestrune_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<BOOL:${KESTRUNE_WARNINGS_AS_ERRORS}>:-Werror>
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wunused
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  -Wmisleading-indentation
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op>
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
