# Fails when the program, stripped, is larger than its budget. What usually breaks it is a part
# of the C++ library that the program does not need: the locale (std::filesystem::path and
# streams bring it), to_chars' floating-point tables, libuuid's GUIDs.
#   cmake -DSTRIP=<x86_64-w64-mingw32-strip> -DEXECUTABLE=<file.exe> -DBUDGET=<bytes>
#         -DOUTPUT=<stripped copy> -P check_size.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable STRIP EXECUTABLE BUDGET OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "check_size.cmake needs -D${variable}=...")
    endif()
endforeach()

execute_process(COMMAND "${STRIP}" -o "${OUTPUT}" "${EXECUTABLE}"
                ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${STRIP} -o ${OUTPUT} ${EXECUTABLE} failed (${result}): ${errors}")
endif()
file(SIZE "${OUTPUT}" size)
math(EXPR kib "${size} / 1024")
math(EXPR budget_kib "${BUDGET} / 1024")
if(size GREATER BUDGET)
    message(FATAL_ERROR "${EXECUTABLE} is ${size} bytes stripped (${kib} KiB), over its budget "
                        "of ${BUDGET} (${budget_kib} KiB). Link with -Wl,-Map=FILE and read why "
                        "each archive member was included to find what brought the excess in.")
endif()
message(STATUS "${size} bytes stripped (${kib} KiB), budget ${BUDGET}")
