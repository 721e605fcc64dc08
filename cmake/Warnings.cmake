# Warnings are errors everywhere in the project's own code. -Wnull-dereference is left out: at -O3 GCC 12
# reports it inside the standard library's stream buffers, where no null pointer can occur. For the same
# reason -Wrestrict is off in optimised builds: GCC 12 misreads std::string concatenation there. The fuzzing
# build uses clang, which lacks GCC's -Wduplicated-cond and -Wlogical-op.
add_library(kestrune_warnings INTERFACE)
target_compile_options(kestrune_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wunused
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  -Wmisleading-indentation
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op>
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)
