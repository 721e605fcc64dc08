# Fails when a file under <SOURCE_DIR>/src outside src/backends/ and src/os/<system>/ includes a GUI, engine or OS header
# (GTK, GDK, GLib, GObject, GIO, WebKit, libsoup, Windows, WebView2, POSIX and the Windows C runtime's own).
# Run as:
#   cmake -DSOURCE_DIR=<tree> -P check_portable_includes.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_portable_includes: SOURCE_DIR is not set")
endif()

# Header names compared in lower case: Windows headers are written in either case.
set(_backend_headers
  "gtk/" "gdk/" "gdk-pixbuf/" "gdkx\\.h" "glib\\.h" "glib/" "glib-object\\.h" "gobject/" "gio/" "gmodule\\.h"
  "webkit2/" "webkit/" "javascriptcore/" "jsc/" "libsoup/"
  "windows\\.h" "windef\\.h" "winbase\\.h" "winuser\\.h" "winreg\\.h" "winerror\\.h" "wingdi\\.h" "windowsx\\.h"
  "shlobj\\.h" "shlobj_core\\.h" "shobjidl\\.h" "shobjidl_core\\.h" "shellapi\\.h" "shlwapi\\.h"
  "knownfolders\\.h" "objbase\\.h" "combaseapi\\.h" "ole2\\.h" "oleidl\\.h" "objidl\\.h" "commctrl\\.h"
  "dwmapi\\.h" "wrl\\.h" "wrl/" "winrt/" "webview2\\.h" "webview2environmentoptions\\.h"
  "unistd\\.h" "fcntl\\.h" "sys/" "dirent\\.h" "pthread\\.h" "dlfcn\\.h" "poll\\.h" "spawn\\.h" "pwd\\.h"
  "io\\.h" "direct\\.h" "share\\.h" "process\\.h")
list(JOIN _backend_headers "|" _alternatives)
set(_stray "^[ \t]*#[ \t]*include[ \t]*[<\"](${_alternatives})")

file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/src/*")
set(_found "")
foreach(_file IN LISTS _files)
  if(_file MATCHES "^src/(backends|os/posix|os/windows)/" OR NOT _file MATCHES "\\.(h|hpp|hh|c|cc|cpp|cxx|in|inc|ipp|tpp)$")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${_file}" _lines REGEX "^[ \t]*#[ \t]*include")
  foreach(_line IN LISTS _lines)
    string(TOLOWER "${_line}" _lower)
    if(_lower MATCHES "${_stray}")
      string(STRIP "${_line}" _line)
      string(APPEND _found "  ${_file}: ${_line}\n")
    endif()
  endforeach()
endforeach()

if(_found)
  message(FATAL_ERROR "backend or system headers included outside src/backends/ and src/os/:\n${_found}"
                      "Only src/backends/<name>/ may include GUI or engine headers (reach them through the "
                      "interfaces in src/platform/), and only src/backends/ and src/os/<system>/ system "
                      "headers (declare what the core needs once in the core, define it in each src/os/ folder).")
endif()
message(STATUS "no backend or system header outside src/backends/ and src/os/")
