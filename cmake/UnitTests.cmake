# kestrune_add_unit_tests(<target>)
# Registers a GoogleTest program with ctest. Natively every test case becomes a ctest test of its own; in a
# cross-build, where each start of a program under wine takes seconds, the program is one ctest test.
function(kestrune_add_unit_tests target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  else()
    gtest_discover_tests(${target})
  endif()
endfunction()
