# Fails when a file under <SOURCE_DIR>/src includes a header of a folder above its own. The folders stand in
# layers: base (the shared value types) at the ground, then os, url and runtime, then the seam (platform)
# and what every backend's shell shares (shell_core), the bridge, the library, drag and sign-in, the
# application, and the backends on top, which may use all.
# Run as:
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
cmake_policy(SET CMP0057 NEW)  # IN_LIST
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

# What each folder's files may include besides their own folder.
set(_below_base "")
set(_below_os base)
set(_below_url base os)
set(_below_runtime base)
set(_below_platform base url)
set(_below_shell_core base url runtime platform)
set(_below_bridge base os url runtime platform)
set(_below_library base os url runtime platform bridge)
set(_below_drag base os url runtime platform bridge library)
set(_below_signin base os url runtime platform bridge)
set(_below_app base os url runtime platform bridge library drag signin)
set(_layers base os url runtime platform shell_core bridge library drag signin app)

file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*")
set(_found "")
foreach(_file IN LISTS _files)
  if(NOT _file MATCHES "^src/([a-z_]+)/.*\\.(h|hpp|c|cpp|in)$")
    continue()
  endif()
  set(_folder "${CMAKE_MATCH_1}")
  if(_folder STREQUAL "backends")
    continue()
  endif()
  if(NOT _folder IN_LIST _layers)
    string(APPEND _found "  ${_file}: the folder src/${_folder} has no place among the layers\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "\"([a-z_]+)/" _ "${_line}")
    set(_used "${CMAKE_MATCH_1}")
    if(_used STREQUAL _folder OR _used IN_LIST _below_${_folder})
      continue()
    endif()
    string(STRIP "${_line}" _line)
    string(APPEND _found "  ${_file}: ${_line}\n")
  endforeach()
endforeach()

if(_found)
  message(FATAL_ERROR "includes that run up the layers (base, then os, url, runtime, platform, shell_core, "
                      "bridge, library, drag, signin, app, backends):\n${_found}"
                      "Move what both sides need down to the lower folder, or pass it in from above.")
endif()
message(STATUS "every include runs down the layers")
