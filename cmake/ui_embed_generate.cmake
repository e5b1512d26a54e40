# Writes OUTPUT, a C++ source defining SYMBOL ([ns::]name) as the bytes of INPUT and
# SYMBOLSize as their count. Run by ui_embed_file() as `cmake -P`.
cmake_minimum_required(VERSION 3.25)

foreach(var INPUT OUTPUT SYMBOL)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ui_embed_generate.cmake: -D${var}=... is required")
    endif()
endforeach()

string(FIND "${SYMBOL}" "::" last_colons REVERSE)
if(last_colons EQUAL -1)
    set(namespace "")
    set(name "${SYMBOL}")
else()
    string(SUBSTRING "${SYMBOL}" 0 ${last_colons} namespace)
    math(EXPR name_start "${last_colons} + 2")
    string(SUBSTRING "${SYMBOL}" ${name_start} -1 name)
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size EQUAL 0)
    # A zero-length array is not valid C++: keep one byte, but report the real size.
    set(hex "00")
endif()
# 0xNN, 32 bytes a line: quick to compile and still readable in a diff.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")

# SYMBOL becomes C++ code: anything but a (qualified) name is refused.
if(NOT SYMBOL MATCHES "^([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "ui_embed_generate.cmake: SYMBOL '${SYMBOL}' is not a C++ name")
endif()

# The file's name goes into a // comment: a line break there would end the comment and make the
# rest of the name code, and a backslash at its end would continue it. Only plain characters
# are kept; each other byte becomes '_'.
get_filename_component(input_name "${INPUT}" NAME)
string(REGEX REPLACE "[^A-Za-z0-9 ._+()-]" "_" input_name "${input_name}")
set(source "// Generated from ${input_name} by cmake/ui_embed_generate.cmake at build time; do not edit.\n")
string(APPEND source "#include <cstddef>\n\n")
if(namespace)
    string(APPEND source "namespace ${namespace} {\n\n")
endif()
string(APPEND source "extern const unsigned char ${name}[];\n")
string(APPEND source "extern const std::size_t ${name}Size;\n\n")
string(APPEND source "const unsigned char ${name}[] = {\n${bytes}\n};\n")
string(APPEND source "const std::size_t ${name}Size = ${size};\n")
if(namespace)
    string(APPEND source "\n} // namespace ${namespace}\n")
endif()

# Written through a temporary so an interrupted build never leaves a half-written source.
file(WRITE "${OUTPUT}.tmp" "${source}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
