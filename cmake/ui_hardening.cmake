# How the programs resist memory errors and their exploitation.
#
# UI_HARDEN (set by the linux-release, windows-cross and windows-release presets, so that the
# Windows tests run what ships): stack canaries, fortified string functions, and on Linux the
# linker's read-only relocations. tests/package/hardening_test reads all of it back from the
# packaged programs. Every MinGW build also gets the PE header settings below, hardened or not.
include_guard(GLOBAL)

option(UI_HARDEN
    "Build with stack protection, fortified string functions and the linker's hardening" OFF)

# The compile options are C and C++ only: windres gets none of them.
set(ui_c_family "$<COMPILE_LANGUAGE:C,CXX>")

if(MINGW)
    # ASLR with 64-bit entropy and DEP. Debian 12's binutils (2.40) turns these on for PE by
    # default; asked for here so that an older linker (a native toolchain's) cannot leave them
    # out.
    add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        add_link_options(-Wl,--high-entropy-va)
    endif()
    # Subsystem 6.0 (Vista), not GNU ld's 5.2 (Server 2003 x64): 6.0 is what the platform's own
    # linker writes for x64 programs, and the first version Windows treats as current. For an
    # older one it keeps the pre-Vista frame metrics: SPI_GETNONCLIENTMETRICS folds the padded
    # border into iBorderWidth, and GetSystemMetrics's frame sizes and AdjustWindowRectExForDpi
    # follow, so the host's sums of frame and client area would not be those of the frame on
    # screen. Every executable gets it, so the tests' windows are framed as the program's are.
    add_link_options(-Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0)
endif()

if(NOT UI_HARDEN)
    return()
endif()

if(MSVC)
    # cl's /GS (stack canaries) and the linker's /DYNAMICBASE, /HIGHENTROPYVA and /NXCOMPAT are
    # on by default, and its x64 subsystem version is already 6.0: nothing to add.
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    message(FATAL_ERROR "UI_HARDEN knows the flags of GCC, Clang and MSVC only, not those of "
        "${CMAKE_CXX_COMPILER_ID}: configure with -DUI_HARDEN=OFF, or add that compiler's to "
        "cmake/ui_hardening.cmake")
endif()

# Level 2 checks the copies whose destination size the compiler can see, at -O1 and above
# (the release presets build -O2). The -U first: a compiler that defines a level itself would
# otherwise warn about the redefinition.
add_compile_options("$<${ui_c_family}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                    "$<${ui_c_family}:-fstack-protector-strong>")

if(MINGW)
    # mingw-w64's fortified string.h and stdio.h call __memcpy_chk, __chk_fail and the like, and
    # the canaries call __stack_chk_fail: all in GCC's libssp, which the driver links, statically
    # with -static, when it sees the flag at the link too. Its start-up code seeds the canary
    # from CryptGenRandom (advapi32), once a process.
    # -fstack-clash-protection is left out: Windows programs already probe every page of a
    # frame larger than one page (___chkstk_ms), which is what it would add.
    add_link_options(-fstack-protector-strong)
    return()
endif()

# ELF (the Linux program). PIE is GCC's default on Debian; tests/package/hardening_test checks
# the program is one.
add_compile_options("$<${ui_c_family}:-fstack-clash-protection>")
# -fcf-protection marks our objects as built for Intel CET (indirect-branch tracking and shadow
# stack), but on Debian 12 the program cannot carry the mark: the linker keeps a feature only if
# every object linked has it, and glibc's start files Scrt1.o, crti.o and crtn.o (libc6-dev
# 2.36) have no IBT/SHSTK property (`readelf -n` shows none on them, nor on the linked program;
# `-Wl,-z,cet-report=warning` names those three). It is kept for the code it generates, and for
# a distribution whose start files carry the property.
add_compile_options("$<${ui_c_family}:-fcf-protection>")
# Relocations resolved at start and then made read-only (full RELRO), and a stack that cannot
# run code (the toolchain's default, asked for so a stray object cannot turn it off).
add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
