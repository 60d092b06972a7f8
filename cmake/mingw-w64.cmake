# What both Windows toolchain files share: Debian's MinGW-w64 cross-compilers
# named after ZAVIK_MINGW (the target triplet), which the including file sets.
set(CMAKE_SYSTEM_NAME Windows)

# The win32 thread model needs no winpthread DLL at run time.
set(CMAKE_C_COMPILER ${ZAVIK_MINGW}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZAVIK_MINGW}-g++-win32)
set(CMAKE_DLLTOOL ${ZAVIK_MINGW}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAVIK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler runtime is linked in, so nothing needs libgcc or libstdc++ DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Debian packages header-only libraries for the build machine only; these
# package files expose their headers to the cross build (see mingw-packages/).
set(fmt_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages)
set(Boost_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages)
set(Eigen3_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-packages)
