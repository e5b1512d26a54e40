# Toolchain for the Windows build with Debian's mingw-w64 (x86_64, POSIX threads), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# Once both thread variants are installed the unsuffixed names point to the win32 one, whose
# <mutex> and <thread> do not compile with GCC 12: name the POSIX one explicitly.
set(ui_mingw_prefix x86_64-w64-mingw32)
# Named here, before CMake's own "not found" (which says nothing of what to install).
foreach(tool gcc-posix g++-posix windres)
    find_program(ui_mingw_tool ${ui_mingw_prefix}-${tool} NO_CACHE)
    if(NOT ui_mingw_tool)
        message(FATAL_ERROR "The Windows build needs ${ui_mingw_prefix}-${tool}, which is not on "
            "the PATH: install g++-mingw-w64-x86-64-posix and binutils-mingw-w64-x86-64 "
            "(scripts/test and scripts/package do)")
    endif()
endforeach()
set(CMAKE_C_COMPILER ${ui_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ui_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${ui_mingw_prefix}-windres)
set(CMAKE_AR ${ui_mingw_prefix}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ui_mingw_prefix}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ui_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the test executables (and gtest discovery) through Wine.
find_program(UI_WINE_EXECUTABLE NAMES wine)
if(UI_WINE_EXECUTABLE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${UI_WINE_EXECUTABLE})
endif()

# Static runtime: without it the executables need libwinpthread-1.dll and the GCC runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
