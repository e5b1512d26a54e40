# Fails unless an executable imports system DLLs only (a static build needs no runtime DLLs).
#   cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DEXECUTABLE=<file.exe> -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable OBJDUMP EXECUTABLE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "check_imports.cmake needs -D${variable}=...")
    endif()
endforeach()

execute_process(COMMAND "${OBJDUMP}" -p "${EXECUTABLE}"
                OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed (${result}): ${errors}")
endif()

# Windows' own DLLs, and the Universal C Runtime's API sets that ship with Windows 10.
set(system_dlls kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll
    oleaut32.dll shlwapi.dll version.dll comctl32.dll comdlg32.dll uxtheme.dll dwmapi.dll
    msvcrt.dll ucrtbase.dll ws2_32.dll bcrypt.dll imm32.dll winmm.dll)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
if(NOT entries)
    message(FATAL_ERROR "${EXECUTABLE}: objdump shows no imported DLLs; is it a PE executable?")
endif()
set(imports)
set(foreign)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" name)
    list(APPEND imports "${dll}")
    if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-crt-[a-z0-9-]+\\.dll$")
        list(APPEND foreign "${dll}")
    endif()
endforeach()
list(JOIN imports ", " imports)
if(foreign)
    list(JOIN foreign ", " foreign)
    message(FATAL_ERROR "${EXECUTABLE} imports DLLs that Windows does not ship: ${foreign} "
                        "(all imports: ${imports}). Link the runtime statically "
                        "(-static -static-libgcc -static-libstdc++) or add a system DLL to the "
                        "list in this script.")
endif()
message(STATUS "system DLLs only: ${imports}")
