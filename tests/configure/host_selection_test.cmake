# Which hosts a configure builds, across configures of one folder as libraries come and go:
#   cmake -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR= -P host_selection_test.cmake
# AUTO follows what is installed at each configure (a folder first configured without the
# Wayland libraries builds the Wayland host once they are there); a value the user gave is
# kept; ON fails, naming only the packages that are missing; the linux-release preset asks for
# both Linux hosts. "Hidden" configures run with PKG_CONFIG_LIBDIR=/nonexistent, so that
# pkg-config finds nothing (libdbus, the Wayland libraries); X11 is found without pkg-config.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR WORK_DIR GENERATOR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "host_selection_test.cmake needs -D${var}=...")
    endif()
endforeach()

# fail(TEXT...): one failure, kept for the end (as a property: the checks are functions).
function(fail what)
    set_property(GLOBAL APPEND_STRING PROPERTY host_selection_failures "\n  ${what}")
endfunction()

# configure(VISIBILITY FOLDER ARGS...): configures the host selection's project in FOLDER, with
# the pkg-config files HIDDEN or VISIBLE; sets `status` and `output`.
set(folder ${WORK_DIR}/folder)
function(configure visibility)
    set(env "")
    if(visibility STREQUAL "HIDDEN")
        set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=/nonexistent PKG_CONFIG_PATH=)
    endif()
    execute_process(COMMAND ${env} ${CMAKE_COMMAND} -G ${GENERATOR}
            -S ${SOURCE_DIR}/tests/configure/host_selection -B ${folder}
            -DUI_SOURCE_DIR=${SOURCE_DIR} ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(status ${status} PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()
# expect(CASE REGEX): the last configure succeeded and printed REGEX.
function(expect what regex)
    if(NOT status EQUAL 0)
        fail("${what}: the configure failed (${status}):\n${output}")
    elseif(NOT output MATCHES "${regex}")
        string(REGEX MATCH "-- Hosts: [^\n]*" hosts "${output}")
        fail("${what}: expected '${regex}', the configure said '${hosts}'")
    endif()
endfunction()
# expect_failure(CASE REGEX...): the last configure failed, saying each REGEX.
function(expect_failure what)
    if(status EQUAL 0)
        fail("${what}: the configure succeeded")
        return()
    endif()
    # CMake wraps the message's lines: compare with the wrapping undone.
    string(REGEX REPLACE "[ \n]+" " " flat "${output}")
    foreach(regex ${ARGN})
        if(NOT flat MATCHES "${regex}")
            fail("${what}: the error does not say '${regex}':\n${output}")
        endif()
    endforeach()
endfunction()

# The checks need every Linux host's libraries installed, to hide them and show them again.
find_program(pkg_config pkg-config)
set(absent "")
if(pkg_config)
    foreach(module x11 xext dbus-1 wayland-client wayland-scanner wayland-protocols xkbcommon
                   libdecor-0)
        execute_process(COMMAND ${pkg_config} --exists ${module} RESULT_VARIABLE missing)
        if(NOT missing EQUAL 0)
            list(APPEND absent ${module})
        endif()
    endforeach()
endif()
if(NOT pkg_config OR absent)
    message("SKIPPED: pkg-config finds no ${absent} here, so the configures cannot show the hosts "
        "come and go: apt-get install pkg-config libx11-dev libxext-dev libdbus-1-dev "
        "libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev")
    return()
endif()

# AUTO: off while the libraries are missing, naming them; on at the next configure once they
# are there, in the same folder. (The folder stays from one run to the next, so that only the
# first run detects the compiler: the first configure sets every host back to AUTO.)
configure(HIDDEN -DUI_HOST_X11=AUTO -DUI_HOST_WAYLAND=AUTO -DUI_HOST_WIN32=AUTO)
expect("AUTO without the libraries"
    "X11 off \\(AUTO: it needs libdbus-1-dev\\), Wayland off \\(AUTO: it needs libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev libdbus-1-dev\\)")
configure(VISIBLE)
expect("AUTO once they are installed" "X11 on \\(AUTO\\), Wayland on \\(AUTO\\)")

# A value given is kept at the configures after it, until AUTO is given again.
configure(VISIBLE -DUI_HOST_WAYLAND=OFF)
expect("OFF given" "Wayland off \\(UI_HOST_WAYLAND=OFF\\)")
configure(VISIBLE)
expect("OFF given at the configure before" "Wayland off \\(UI_HOST_WAYLAND=OFF\\)")
configure(VISIBLE -DUI_HOST_WAYLAND=auto)
expect("AUTO given again" "Wayland on \\(AUTO\\)")

# Without X11, AUTO leaves Wayland out (there is no Wayland-only program); ON builds it alone.
configure(VISIBLE -DUI_HOST_X11=OFF)
expect("AUTO without X11" "X11 off \\(UI_HOST_X11=OFF\\), Wayland off \\(AUTO: it needs the X11 host")
configure(VISIBLE -DUI_HOST_WAYLAND=ON)
expect("ON without X11" "X11 off \\(UI_HOST_X11=OFF\\), Wayland on \\(UI_HOST_WAYLAND=ON\\)")

# ON where the libraries are missing: the configure fails, naming what to install and nothing
# that is there (X11's own packages).
configure(HIDDEN -DUI_HOST_X11=AUTO -DUI_HOST_WAYLAND=ON)
expect_failure("ON without the libraries"
    "the Wayland host \\(UI_HOST_WAYLAND=ON\\): it needs libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev libdbus-1-dev"
    "apt-get install libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev libdbus-1-dev;")
if(output MATCHES "libx11-dev|libxext-dev")
    fail("ON without the libraries: the error names X11's packages, which are installed:\n${output}")
endif()
configure(VISIBLE -DUI_HOST_WAYLAND=maybe)
expect_failure("a value that is no setting" "UI_HOST_WAYLAND is 'maybe': set it to ON .*OFF .*AUTO")

# A folder configured before the settings were AUTO, ON or OFF holds the guess of its first
# configure as a BOOL: it becomes AUTO, and a value given on the same command line wins.
foreach(case "|Wayland on \\(AUTO\\)" "-DUI_HOST_WAYLAND=OFF|Wayland off \\(UI_HOST_WAYLAND=OFF\\)")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 given)
    list(GET case 1 expected)
    file(READ ${folder}/CMakeCache.txt cache)
    string(REGEX REPLACE "\nUI_HOST_SETTINGS_AUTO:[^\n]*" "" cache "${cache}")
    string(REGEX REPLACE "\nUI_HOST_WAYLAND:STRING=[^\n]*" "\nUI_HOST_WAYLAND:BOOL=OFF" cache "${cache}")
    string(REGEX REPLACE "\nUI_HOST_X11:STRING=[^\n]*" "\nUI_HOST_X11:BOOL=ON" cache "${cache}")
    file(WRITE ${folder}/CMakeCache.txt "${cache}")
    configure(VISIBLE ${given})
    expect("an earlier configure's BOOL OFF, given '${given}'" "${expected}")
endforeach()

# The linux-release preset ships both Linux hosts: without their libraries it stops.
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=/nonexistent PKG_CONFIG_PATH=
        ${CMAKE_COMMAND} --preset linux-release -S ${SOURCE_DIR} -B ${WORK_DIR}/linux-release
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_failure("the linux-release preset without the libraries"
    "the X11 host \\(UI_HOST_X11=ON\\): it needs libdbus-1-dev"
    "the Wayland host \\(UI_HOST_WAYLAND=ON\\): it needs libwayland-dev")

get_property(failures GLOBAL PROPERTY host_selection_failures)
if(failures)
    message(FATAL_ERROR "the host selection is wrong:${failures}")
endif()
message(STATUS "host selection: every case passed")
