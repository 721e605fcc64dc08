# kestrune_embed_resource(<target> <symbol> <file>)
# Carries <file> inside <target> as a byte array, read at build time, so nothing is loaded at run time.
# Declare it in C++ as:
#   namespace kestrune::resources { extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size; }
function(kestrune_embed_resource target symbol file)
  get_filename_component(_input "${file}" ABSOLUTE)
  set(_output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${_output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_input} -DOUTPUT=${_output} -DSYMBOL=${symbol}
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedResourceScript.cmake"
    DEPENDS "${_input}" "${CMAKE_SOURCE_DIR}/cmake/EmbedResourceScript.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${_output}")
endfunction()
