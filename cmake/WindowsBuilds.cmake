# The 32- and 64-bit Windows builds as sub-builds of this one, each in a folder
# of the binary folder (win32/ and win64/), so that one build command makes all
# of them, nothing is written outside the build tree, and the Wine tests
# always see a current build. Each is the project configured with the
# matching MinGW-w64 toolchain file, Release, without tests (as the win32 and
# win64 presets configure their standalone trees), and is built on every
# build of this one; its own build decides what is out of date.
#
# Sets, for the folders that follow:
#   ZAVIK_WINDOWS_BUILDS  win32;win64, the sub-builds; their targets are
#                         win32_build and win64_build
#   ZAVIK_win32_DIR, ZAVIK_win64_DIR  their binary folders
# The files of a sub-build that this build uses (the module, blockhost.exe,
# the stand-in DLLs, the test drivers, the FMU binaries) are the byproducts of
# its target, so that a rule here can depend on them.
include(ExternalProject)

set(ZAVIK_WINDOWS_BUILDS "")
foreach(bits 32 64)
  if(bits EQUAL 32)
    set(triplet i686-w64-mingw32)
  else()
    set(triplet x86_64-w64-mingw32)
  endif()
  find_program(ZAVIK_MINGW${bits}_CXX ${triplet}-g++-win32)
  if(NOT ZAVIK_MINGW${bits}_CXX)
    message(FATAL_ERROR "${triplet}-g++-win32 not found: run tools/install-deps.sh, "
      "or configure with -DZAVIK_WINE_TESTS=OFF to leave the Windows builds out")
  endif()

  set(name win${bits})
  set(dir ${PROJECT_BINARY_DIR}/${name})
  set(byproducts "")
  foreach(file Zavik_sf.mexw${bits} libmx.dll libmex.dll blockhost.exe entry_messages.exe
      fmu_run.exe fmu_import.exe fault/Zavik_sf.mexw${bits} fmu/fmi2/Zavik_sf.dll fmu/fmi3/Zavik_sf.dll)
    list(APPEND byproducts ${dir}/${file})
  endforeach()
  ExternalProject_Add(${name}_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    # The sub-build's bookkeeping (stamps, scripts, logs) stays out of sight.
    PREFIX ${PROJECT_BINARY_DIR}/CMakeFiles/${name}_build
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${triplet}.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DZAVIK_BUILD_TESTS=OFF
      # Its release archive carries the FMUs this build makes.
      -DZAVIK_RELEASE_FMU_DIR=${PROJECT_BINARY_DIR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${byproducts}
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON)
  set(ZAVIK_${name}_DIR ${dir})
  list(APPEND ZAVIK_WINDOWS_BUILDS ${name})
endforeach()
