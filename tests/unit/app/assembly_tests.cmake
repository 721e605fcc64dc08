# Unit tests of the application's assembly.
add_executable(app_assembly_tests app_assembly_test.cpp)
target_link_libraries(app_assembly_tests PRIVATE kestrune_app kestrune_fakes GTest::gtest_main kestrune_warnings)
kestrune_add_unit_tests(app_assembly_tests)

# The portable start-up on a fake backend.
add_executable(app_run_tests run_application_test.cpp)
target_link_libraries(app_run_tests PRIVATE kestrune_app kestrune_fakes GTest::gtest_main kestrune_warnings)
kestrune_add_unit_tests(app_run_tests)

# The failure page and the crash reloads of the main window's page.
add_executable(app_page_tests crash_reloads_test.cpp load_failure_page_test.cpp local_pages_test.cpp)
target_link_libraries(app_page_tests PRIVATE kestrune_app GTest::gtest_main kestrune_warnings)
target_compile_definitions(app_page_tests PRIVATE KESTRUNE_TEST_FAILURE_PAGE="${CMAKE_SOURCE_DIR}/shell/offline.html")
kestrune_add_unit_tests(app_page_tests)

# The task road: waits for the user hold no thread (two workers, as the GTK shell has), the drag starts in
# the first main-thread visit after the dispatch, and every call gets its one reply.
add_executable(app_task_worker_tests task_workers_test.cpp)
target_link_libraries(app_task_worker_tests PRIVATE kestrune_app kestrune_fakes GTest::gmock GTest::gtest_main
                                                    kestrune_warnings)
kestrune_add_unit_tests(app_task_worker_tests)
