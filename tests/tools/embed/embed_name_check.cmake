# Runs the embed generator on files whose names hold a line break followed by code, a trailing
# backslash and other bytes, and checks that the name stays inside its one comment line.
#   cmake -DGENERATOR=<ui_embed_generate.cmake> -DWORK_DIR=<folder> -P embed_name_check.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
string(ASCII 27 escape)
set(names
    "font\nint injected = 1; //.ttf"
    "font\rint injected = 1;.ttf"
    "font.ttf\\"
    "font${escape}[31m.ttf"
    "Roboto-Regular.ttf")
set(index 0)
foreach(name IN LISTS names)
    math(EXPR index "${index} + 1")
    set(input "${WORK_DIR}/${name}")
    set(output "${WORK_DIR}/out${index}.cpp")
    file(WRITE "${input}" "abc")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}"
                            -DSYMBOL=ns::bytes -P "${GENERATOR}"
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the generator failed for '${name}': ${errors}")
    endif()
    file(STRINGS "${output}" lines)
    list(GET lines 0 first)
    list(GET lines 1 second)
    file(READ "${output}" text)
    if(NOT first MATCHES "^// Generated from [A-Za-z0-9 ._+()-]+ by cmake/ui_embed_generate\\.cmake"
       OR NOT second STREQUAL "#include <cstddef>" OR text MATCHES "injected = 1;\n"
       OR text MATCHES "\r")
        message(FATAL_ERROR "the name '${name}' escaped its comment line:\n${text}")
    endif()
endforeach()

# The symbol becomes code too: the generator refuses one that is not a name.
execute_process(COMMAND "${CMAKE_COMMAND}" "-DINPUT=${WORK_DIR}/Roboto-Regular.ttf"
                        "-DOUTPUT=${WORK_DIR}/bad.cpp" "-DSYMBOL=x[]={1};int y" -P "${GENERATOR}"
                RESULT_VARIABLE result ERROR_QUIET)
if(result EQUAL 0 OR EXISTS "${WORK_DIR}/bad.cpp")
    message(FATAL_ERROR "the generator accepted a symbol that is not a C++ name")
endif()
message(STATUS "every name stayed in its comment")
