# Shared functions for the project's targets: libraries, executables, tests and benchmarks.
include_guard(GLOBAL)

# Warnings for every target; errors too when UI_WERROR is set.
function(ui_set_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${UI_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                               $<$<BOOL:${UI_WERROR}>:-Werror>)
        # GCC 12 at -O2 and above reports false -Wrestrict errors inside std::string's
        # operator+ (GCC bug 105329).
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-restrict)
        endif()
    endif()
endfunction()

function(ui_set_sanitizers target)
    if(UI_SANITIZE AND NOT MSVC)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow
                               -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
    endif()
endfunction()

function(ui_common_settings target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    ui_set_warnings(${target})
    ui_set_sanitizers(${target})
endfunction()

# ui_add_library(name [ALIAS ns::name] SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# Headers are included from the project root: #include "ui/color/hct.h".
function(ui_add_library name)
    cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    ui_common_settings(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/include)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    if(ARG_ALIAS)
        add_library(${ARG_ALIAS} ALIAS ${name})
    endif()
endfunction()

# ui_add_executable(name SOURCES ... [DEPENDS ...] [OUTPUT_NAME n])
function(ui_add_executable name)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    ui_common_settings(${name})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/include)
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
    if(ARG_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
endfunction()

# ui_add_test(name SOURCES ... [DEPENDS ...] [LABELS ...] [ENVIRONMENT ...] [RESOURCE_LOCK ...]
#             [TIMEOUT seconds] [DISCOVERY_TIMEOUT seconds] [NO_PRETTY_VALUES])
# One GoogleTest executable, its cases discovered when ctest runs (so that an emulator such
# as Wine stays out of the build). UI_TEST_DATA_DIR points at tests/data, UI_BINARY_DIR at
# the build folder for failure artefacts. TIMEOUT limits each case (ctest's default without
# it), DISCOVERY_TIMEOUT the listing of the cases (60 s without it).
function(ui_add_test name)
    if(NOT UI_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "NO_PRETTY_VALUES" "TIMEOUT;DISCOVERY_TIMEOUT"
                          "SOURCES;DEPENDS;LABELS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
    ui_add_executable(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        UI_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        UI_GOLDEN_DIR="${PROJECT_SOURCE_DIR}/tests/golden"
        UI_BINARY_DIR="${PROJECT_BINARY_DIR}")
    set(props)
    if(ARG_TIMEOUT)
        list(APPEND props TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_LABELS)
        list(APPEND props LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENVIRONMENT)
        list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(ARG_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(NOT ARG_DISCOVERY_TIMEOUT)
        set(ARG_DISCOVERY_TIMEOUT 60)
    endif()
    set(options)
    if(ARG_NO_PRETTY_VALUES)
        list(APPEND options NO_PRETTY_VALUES)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
                         ${options} PROPERTIES ${props})
endfunction()

# ui_add_benchmark(name SOURCES ... [DEPENDS ...]): built with UI_BUILD_BENCHMARKS only.
function(ui_add_benchmark name)
    if(NOT UI_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    ui_add_executable(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS}
                      benchmark::benchmark_main)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt: the top-most ones only,
# since a folder with its own CMakeLists.txt adds its children itself.
function(ui_add_subfolders)
    file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS */CMakeLists.txt)
    foreach(list ${lists})
        get_filename_component(dir ${list} DIRECTORY)
        string(FIND "${dir}" "/" slash)
        if(slash EQUAL -1 OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/../CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
