# kyb_embed(<target> <symbol> <file>)
# Compiles the bytes of <file> into <target>, reachable as
#     std::span<const unsigned char> kyb_wom::assets::<symbol>();
# (declare it in the module's own header; src/assets/embed.hpp has the span type). The bytes are regenerated
# whenever the file changes; only CMake itself does the work.
set(KYB_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)

function(kyb_embed target symbol file)
    if(NOT symbol MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "kyb_embed: \"${symbol}\" is not a C++ name")
    endif()
    get_filename_component(input "${file}" ABSOLUTE)
    if(NOT EXISTS "${input}")
        message(FATAL_ERROR "kyb_embed: ${input} does not exist")
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol} -P ${KYB_EMBED_SCRIPT}
        DEPENDS ${input} ${KYB_EMBED_SCRIPT}
        COMMENT "Embedding ${file} as ${symbol}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()

# kyb_embed_built(<target> <symbol> <file>): the same for a file that the build itself makes (a custom
# command's OUTPUT in this directory or above).
function(kyb_embed_built target symbol file)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DSYMBOL=${symbol} -P ${KYB_EMBED_SCRIPT}
        DEPENDS ${file} ${KYB_EMBED_SCRIPT}
        COMMENT "Embedding ${file} as ${symbol}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
