# The WebView2 SDK: a pinned version of the NuGet package Microsoft.Web.WebView2, restored with the dotnet CLI
# into the build tree when the build is first configured. Nothing of it is kept in the source tree. Where it
# cannot be restored, the build goes on without the WebView2 glue and says so.
set(KESTRUNE_WEBVIEW2_VERSION "1.0.2903.40" CACHE STRING "Version of the Microsoft.Web.WebView2 package to build with")

execute_process(
  COMMAND "${CMAKE_SOURCE_DIR}/scripts/restore-webview2-sdk" "${CMAKE_BINARY_DIR}/webview2-sdk"
          "${KESTRUNE_WEBVIEW2_VERSION}"
  OUTPUT_VARIABLE _webview2_package
  ERROR_VARIABLE _webview2_errors
  RESULT_VARIABLE _webview2_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _webview2_result EQUAL 0)
  message(WARNING "The WebView2 SDK ${KESTRUNE_WEBVIEW2_VERSION} could not be restored, so this build has no "
                  "WebView2 glue and no application executable:\n${_webview2_errors}")
  return()
endif()

# WebView2.h includes "EventToken.h", which mingw-w64 ships as eventtoken.h; a case-sensitive file system needs
# a forwarding header under the name the SDK uses.
set(_forward "${CMAKE_BINARY_DIR}/webview2-forward")
file(WRITE "${_forward}/EventToken.h.new" "#pragma once\n#include <eventtoken.h>\n")
file(COPY_FILE "${_forward}/EventToken.h.new" "${_forward}/EventToken.h" ONLY_IF_DIFFERENT)

add_library(kestrune_webview2_sdk INTERFACE)
target_include_directories(kestrune_webview2_sdk SYSTEM INTERFACE
  "${_webview2_package}/build/native/include" "${_forward}")
# The runtime version this SDK was made for: the oldest runtime the environment asks for.
file(STRINGS "${_webview2_package}/build/native/include/WebView2EnvironmentOptions.h" _target_line
     REGEX "define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
if(NOT _target_line MATCHES "L\"([0-9.]+)\"")
  message(FATAL_ERROR "The WebView2 SDK ${KESTRUNE_WEBVIEW2_VERSION} does not name its target runtime version")
endif()
set(KESTRUNE_WEBVIEW2_TARGET_VERSION "${CMAKE_MATCH_1}")
target_compile_definitions(kestrune_webview2_sdk INTERFACE
  KESTRUNE_WEBVIEW2_TARGET_VERSION=L"${KESTRUNE_WEBVIEW2_TARGET_VERSION}")
set(KESTRUNE_WEBVIEW2_LOADER "${_webview2_package}/build/native/x64/WebView2Loader.dll")
message(STATUS "WebView2 SDK ${KESTRUNE_WEBVIEW2_VERSION}: ${_webview2_package}")
