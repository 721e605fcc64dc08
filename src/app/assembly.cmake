# Application assembly: the application context, the command handlers, start-up and the main window's
# description. Portable; a desktop backend links it and supplies the platform services.
add_library(kestrune_app STATIC
  app_context.cpp
  command_handlers.cpp
  crash_reloads.cpp
  deep_links.cpp
  load_failure_page.cpp
  local_pages.cpp
  main_window.cpp
  run_application.cpp
  second_instance.cpp
  startup.cpp)
target_include_directories(kestrune_app PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(kestrune_app
  PUBLIC kestrune_app_core kestrune_bridge kestrune_library kestrune_drag kestrune_runtime kestrune_signin
         kestrune_url
  PRIVATE kestrune_warnings)
kestrune_embed_resource(kestrune_app local_index_html ${CMAKE_SOURCE_DIR}/shell/index.html)
kestrune_embed_resource(kestrune_app load_failure_html ${CMAKE_SOURCE_DIR}/shell/offline.html)
