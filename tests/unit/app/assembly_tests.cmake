# Unit tests of the application's assembly.
add_executable(app_assembly_tests app_assembly_test.cpp)
target_link_libraries(app_assembly_tests PRIVATE kestrune_app kestrune_fakes GTest::gtest_main kestrune_warnings)
kestrune_add_unit_tests(app_assembly_tests)

# The portable start-up on a fake backend.
add_executable(app_run_tests run_application_test.cpp)
target_link_libraries(app_run_tests PRIVATE kestrune_app kestrune_fakes GTest::gtest_main kestrune_warnings)
kestrune_add_unit_tests(app_run_tests)
