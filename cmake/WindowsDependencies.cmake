# Libraries of the Windows cross-build. Debian has no mingw-w64 builds of them, so:
# - nlohmann-json is header-only: Debian's headers serve both builds.
# - ICU: Windows 10 version 1903 and later carry it as the system library icu.dll; the URL library finds its
#   functions there at run time and takes their declarations from Debian's ICU headers (unversioned names,
#   C functions only).
# - GoogleTest is built from the sources that Debian's googletest package installs, with the cross compiler.
# The host headers are reached through links in the build tree, so the host's C library headers stay out of
# the include path.
set(_host_headers "${CMAKE_BINARY_DIR}/host-headers")
foreach(_folder nlohmann unicode)
  if(NOT EXISTS "/usr/include/${_folder}")
    message(FATAL_ERROR "/usr/include/${_folder} is missing: run scripts/install-deps")
  endif()
  file(MAKE_DIRECTORY "${_host_headers}")
  file(CREATE_LINK "/usr/include/${_folder}" "${_host_headers}/${_folder}" SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_host_headers}")

add_library(ICU::uc INTERFACE IMPORTED)
target_include_directories(ICU::uc SYSTEM INTERFACE "${_host_headers}")
target_compile_definitions(ICU::uc INTERFACE U_DISABLE_RENAMING=1 U_SHOW_CPLUSPLUS_API=0)

if(KESTRUNE_BUILD_TESTS)
  set(_googletest_source /usr/src/googletest)
  if(NOT EXISTS "${_googletest_source}/CMakeLists.txt")
    message(FATAL_ERROR "${_googletest_source} is missing: run scripts/install-deps")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${_googletest_source}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
