# Unit tests of the application's assembly, and of the GTK backend's parts that need no display.
add_executable(app_assembly_tests app_assembly_test.cpp)
target_link_libraries(app_assembly_tests PRIVATE kestrune_app kestrune_fakes GTest::gtest_main kestrune_warnings)
gtest_discover_tests(app_assembly_tests)

if(TARGET kestrune_gtk_rules)
  add_executable(gtk_backend_tests gtk_transport_rules_test.cpp gtk_task_runtime_test.cpp)
  target_link_libraries(gtk_backend_tests PRIVATE kestrune_gtk_rules GTest::gtest_main kestrune_warnings)
  gtest_discover_tests(gtk_backend_tests)
endif()
