# Warnings are errors everywhere in the project's own code. -Wnull-dereference is left out: at -O3 GCC 12
# reports it inside the standard library's stream buffers, where no null pointer can occur. For the same
# reason -Wrestrict is off in optimised builds: GCC 12 misreads std::string concatenation there.
add_library(kestrune_warnings INTERFACE)
target_compile_options(kestrune_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wunused
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  -Wmisleading-indentation -Wduplicated-cond -Wlogical-op
  $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
