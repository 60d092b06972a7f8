# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZAVIK_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Doubles in SSE2 registers: the same IEEE binary64 arithmetic as on x86-64,
# never x87 extended precision. (With SSE enabled, this compiler also realigns
# the stack on entry, since Windows callers only keep it 4-byte aligned.)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
