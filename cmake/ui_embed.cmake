# ui_embed_file(): compiles a file's bytes into a target, generated at build time by `cmake -P`
# so that cross builds need no host-compiled tool.
include_guard(GLOBAL)

set(UI_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ui_embed_generate.cmake)

# ui_embed_file(target INPUT file SYMBOL [ns::]name)
# Adds a generated source to `target` that defines
#     namespace ns { extern const unsigned char name[]; extern const std::size_t nameSize; }
# holding the bytes of `file`. Declare the two in a header of your own to use them. The source is
# regenerated whenever `file` changes.
function(ui_embed_file target)
    cmake_parse_arguments(ARG "" "INPUT;SYMBOL" "" ${ARGN})
    if(NOT ARG_INPUT OR NOT ARG_SYMBOL)
        message(FATAL_ERROR "ui_embed_file(${target}): INPUT and SYMBOL are required")
    endif()
    # A file made by another rule of the build exists only once that has run.
    get_source_file_property(input_generated "${ARG_INPUT}" GENERATED)
    if(NOT input_generated AND NOT EXISTS "${ARG_INPUT}")
        message(FATAL_ERROR "ui_embed_file(${target}): ${ARG_INPUT} does not exist")
    endif()
    if(NOT ARG_SYMBOL MATCHES "^([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "ui_embed_file(${target}): SYMBOL '${ARG_SYMBOL}' is not a C++ name")
    endif()
    string(REPLACE "::" "_" file_stem "${ARG_SYMBOL}")
    set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${file_stem}.cpp)
    get_filename_component(input_name "${ARG_INPUT}" NAME)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${ARG_INPUT} -DOUTPUT=${output}
                -DSYMBOL=${ARG_SYMBOL} -P ${UI_EMBED_SCRIPT}
        DEPENDS ${ARG_INPUT} ${UI_EMBED_SCRIPT}
        COMMENT "Embedding ${input_name} as ${ARG_SYMBOL}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
