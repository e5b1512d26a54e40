# Installs the build into a fresh prefix and checks what a desktop needs from it: the program on
# bin/, a launcher entry that validates and names that program and its icon, every icon size in
# the folder its size says, AppStream metadata that validates and names the entry, and the
# compressed manual page; and that nothing else is installed. Run by ctest:
# cmake -DBUILD_DIR= -DPREFIX= -DPROGRAM= -DPROGRAM_NAME= -DAPP_ID= -P install_layout_test.cmake
foreach(var BUILD_DIR PREFIX PROGRAM PROGRAM_NAME APP_ID)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "install_layout_test.cmake needs -D${var}=...")
    endif()
endforeach()
if(NOT EXISTS "${PROGRAM}")
    message(FATAL_ERROR "${PROGRAM} is not built: build the target new_version_installer first")
endif()

set(failures "")
function(fail)
    string(CONCAT what ${ARGV})
    set(failures "${failures}\n  ${what}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
# CMAKE_INSTALL_DATADIR is share/ unless the cache says otherwise; so is the path desktops read.
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed (${status}):\n"
        "${output}")
endif()

set(program "${PREFIX}/bin/${PROGRAM_NAME}")
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
    fail("no program at bin/${PROGRAM_NAME}")
else()
    execute_process(COMMAND test -x "${program}" RESULT_VARIABLE notExecutable)
    if(NOT notExecutable EQUAL 0)
        fail("bin/${PROGRAM_NAME} is installed without execute permission")
    endif()
endif()

# The entry's name and its icon's are the application id, which is also the Wayland app id; Exec
# and the X11 class name the program. A desktop matches the running window to its entry by these.
set(entry "${PREFIX}/share/applications/${APP_ID}.desktop")
if(NOT EXISTS "${entry}")
    fail("no launcher entry at share/applications/${APP_ID}.desktop")
else()
    file(STRINGS "${entry}" lines)
    foreach(pair "Exec=${PROGRAM_NAME}" "Icon=${APP_ID}" "StartupWMClass=${PROGRAM_NAME}")
        string(REGEX REPLACE "=.*" "" key "${pair}")
        string(REGEX REPLACE "^[^=]*=" "" expected "${pair}")
        set(value "")
        foreach(line IN LISTS lines)
            if(line MATCHES "^${key}=(.*)$")
                set(value "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        if(NOT value STREQUAL expected)
            fail("the entry's ${key} is '${value}', not '${expected}'")
        endif()
    endforeach()
endif()

# Each PNG's width and height, from its IHDR chunk (bytes 16 to 23, big-endian), must be the size
# of its folder: an icon theme scales nothing that is filed under the wrong size.
set(icons "${PREFIX}/share/icons/hicolor")
if(NOT EXISTS "${icons}/scalable/apps/${APP_ID}.svg")
    fail("no icon at share/icons/hicolor/scalable/apps/${APP_ID}.svg")
endif()
foreach(size 16 24 32 48 64 128 256)
    set(png "${icons}/${size}x${size}/apps/${APP_ID}.png")
    if(NOT EXISTS "${png}")
        fail("no icon at share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
        continue()
    endif()
    file(READ "${png}" signature LIMIT 8 HEX)
    file(READ "${png}" header OFFSET 16 LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT header MATCHES "^[0-9a-f]+$")
        fail("${size}x${size}/apps/${APP_ID}.png is not a PNG file")
        continue()
    endif()
    string(SUBSTRING "${header}" 0 8 width)
    string(SUBSTRING "${header}" 8 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT width EQUAL size OR NOT height EQUAL size)
        fail("${size}x${size}/apps/${APP_ID}.png is ${width}x${height}: run "
            "data/linux/render-icons")
    endif()
endforeach()

# The metadata's component is the application id and launches the entry; the validator's verdict
# on the rest comes below.
set(metainfo "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml")
if(NOT EXISTS "${metainfo}")
    fail("no AppStream metadata at share/metainfo/${APP_ID}.metainfo.xml")
else()
    file(READ "${metainfo}" text)
    foreach(element "<id>${APP_ID}</id>"
            "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>")
        string(FIND "${text}" "${element}" at)
        if(at EQUAL -1)
            fail("share/metainfo/${APP_ID}.metainfo.xml lacks ${element}")
        endif()
    endforeach()
endif()

# man finds the page by its name and reads it compressed; gzip's magic number says it is.
set(page "${PREFIX}/share/man/man1/${PROGRAM_NAME}.1.gz")
if(NOT EXISTS "${page}")
    fail("no manual page at share/man/man1/${PROGRAM_NAME}.1.gz")
else()
    file(READ "${page}" magic LIMIT 2 HEX)
    if(NOT magic STREQUAL "1f8b")
        fail("share/man/man1/${PROGRAM_NAME}.1.gz is not gzip-compressed")
    endif()
endif()

# Anything more (a test program, a static library, a header) would be shipped by mistake.
set(expected bin/${PROGRAM_NAME} share/applications/${APP_ID}.desktop
    share/icons/hicolor/scalable/apps/${APP_ID}.svg share/metainfo/${APP_ID}.metainfo.xml
    share/man/man1/${PROGRAM_NAME}.1.gz)
foreach(size 16 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(REMOVE_ITEM installed ${expected})
foreach(extra IN LISTS installed)
    fail("${extra} is installed too: list it in tests/install/install_layout_test.cmake if it "
        "belongs there")
endforeach()

if(failures)
    message(FATAL_ERROR "the install tree in ${PREFIX} is not what the program ships:${failures}")
endif()

# The validators print hints and warnings for files they accept; an error makes them fail.
set(skipped "")
find_program(validator desktop-file-validate)
if(validator)
    execute_process(COMMAND "${validator}" "${entry}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR output MATCHES "error:")
        fail("desktop-file-validate rejects share/applications/${APP_ID}.desktop:\n${output}")
    endif()
else()
    list(APPEND skipped
        "desktop-file-validate is not installed (apt-get install desktop-file-utils)")
endif()
# --no-net: the screenshot's address is not fetched, so the test needs no network. appstreamcli
# passes a file with infos (a missing content rating, a summary ending in a dot); only its
# pedantic notes are accepted here, as the one it has, on the capitals of the id, cannot go
# while the id is reverse-DNS with capitals.
find_program(appstreamcli appstreamcli)
if(appstreamcli)
    execute_process(COMMAND "${appstreamcli}" validate --no-net --pedantic "${metainfo}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0 OR output MATCHES "(^|\n) *[EWI]: ")
        fail("appstreamcli validate --no-net --pedantic finds errors, warnings or infos in "
            "share/metainfo/${APP_ID}.metainfo.xml: fix data/linux/metainfo.xml.in\n${output}")
    endif()
else()
    list(APPEND skipped "appstreamcli is not installed (apt-get install appstream)")
endif()

if(failures)
    message(FATAL_ERROR "the install tree in ${PREFIX} does not validate:${failures}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
if(skipped)
    list(JOIN skipped "; " skipped)
    message("SKIPPED: ${skipped}; everything else in the install tree is in place")
endif()
