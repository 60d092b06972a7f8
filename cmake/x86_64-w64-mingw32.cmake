# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (x86_64). Doubles
# live in SSE2 registers on this target anyway, as on x86-64 Linux.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZAVIK_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
