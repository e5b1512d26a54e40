# Third-party code: GoogleTest, Google Benchmark, and the header-only libraries from Debian
# (nlohmann-json, stb). Headers are copied into the build folder, so a cross build sees them
# without the host's whole /usr/include on its path.
include_guard(GLOBAL)

# ui_import_headers(target SOURCE_DIR dir DEST subdir): an INTERFACE target whose include path
# holds a copy of `dir` as `subdir`.
function(ui_import_headers target)
    cmake_parse_arguments(ARG "" "SOURCE_DIR;DEST;HINT" "" ${ARGN})
    if(NOT EXISTS "${ARG_SOURCE_DIR}")
        message(FATAL_ERROR "${ARG_SOURCE_DIR} is missing: install ${ARG_HINT} (scripts/test does)")
    endif()
    set(dest ${PROJECT_BINARY_DIR}/third_party/${target})
    file(COPY "${ARG_SOURCE_DIR}/" DESTINATION ${dest}/${ARG_DEST})
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE ${dest})
endfunction()

set(UI_SYSTEM_INCLUDE_DIR "/usr/include" CACHE PATH "Where Debian's header-only libraries live")
ui_import_headers(third_party_json SOURCE_DIR ${UI_SYSTEM_INCLUDE_DIR}/nlohmann DEST nlohmann
                  HINT nlohmann-json3-dev)
ui_import_headers(third_party_stb SOURCE_DIR ${UI_SYSTEM_INCLUDE_DIR}/stb DEST stb HINT libstb-dev)

if(UI_BUILD_TESTS)
    include(GoogleTest)
    if(CMAKE_CROSSCOMPILING)
        # Build GoogleTest from Debian's source with the cross toolchain.
        set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
        if(NOT TARGET GTest::gtest_main)
            add_library(GTest::gtest_main ALIAS gtest_main)
            add_library(GTest::gtest ALIAS gtest)
        endif()
    else()
        find_package(GTest REQUIRED)
    endif()
endif()

if(UI_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
