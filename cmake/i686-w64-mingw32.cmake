# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The win32 thread model needs no winpthread DLL at run time.
set(ZAVIK_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAVIK_MINGW}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZAVIK_MINGW}-g++-win32)
set(CMAKE_DLLTOOL ${ZAVIK_MINGW}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAVIK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Doubles in SSE2 registers: the same IEEE binary64 arithmetic as on x86-64,
# never x87 extended precision. (With SSE enabled, this compiler also realigns
# the stack on entry, since Windows callers only keep it 4-byte aligned.)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The compiler runtime is linked in, so nothing needs libgcc or libstdc++ DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Debian packages header-only libraries for the build machine only; these
# package files expose their headers to the cross build (see mingw-packages/).
set(fmt_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages)
set(Boost_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages)
