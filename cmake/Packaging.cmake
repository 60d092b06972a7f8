# Install rules and the release archives.
#
# An installed tree (and each archive) holds:
#   bin/blockhost            the reference host (blockhost.exe on Windows, with
#                            the stand-in libmx.dll and libmex.dll beside it)
#   bin/fmu_import           an FMI importer that runs either FMU
#                            (fmu_import.exe on Windows; host/importer)
#   lib/libmx.so, libmex.so  the stand-in array library (Linux)
#   mex/                     the module: Zavik_sf.mexa64 and the Octave
#                            Zavik_sf.mex on Linux, Zavik_sf.mexw32 or
#                            Zavik_sf.mexw64 on Windows
#   mex/blockhost_run.m      the Octave function that simulates through
#                            blockhost (Linux); blockhost_linearize.m and
#                            blockhost_bode.m beside it (the model as an ss
#                            object, the response), blockhost_call.m theirs
#   share/man/man1/blockhost.1  blockhost's manual page (Linux)
#   fmu/                     both FMUs, Zavik_sf.fmu (FMI 2.0) and
#                            Zavik_sf-fmi3.fmu (FMI 3.0), each with the Linux
#                            and both Windows binaries (the Windows builds take
#                            them from the Linux build named by
#                            ZAVIK_RELEASE_FMU_DIR, which a build with the
#                            Windows sub-builds sets for them)
#   README.md                the user's manual, docs/manual.md
#   report.png               the report's screenshot the manual shows
#   LICENSE                  the license (MIT)
# Linux binaries find their libraries through a run path relative to their own
# folder, so an unpacked tree runs from wherever it is put.
include(GNUInstallDirs)

set(ZAVIK_MODULE_DESTINATION mex)
install(TARGETS Zavik_sf LIBRARY DESTINATION ${ZAVIK_MODULE_DESTINATION})
if(TARGET Zavik_sf_octave)
  install(TARGETS Zavik_sf_octave LIBRARY DESTINATION ${ZAVIK_MODULE_DESTINATION})
endif()

if(ZAVIK_BUILD_HOST)
  # The released programs run on glibc 2.28 and later with the C++ runtime
  # linked in (cmake/ReleasedBinary.cmake).
  zavik_released_binary(blockhost THREADS_AND_LOADING)
  zavik_released_binary(mx)
  zavik_released_binary(mex)
  set_target_properties(blockhost PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  set_target_properties(mex PROPERTIES INSTALL_RPATH "$ORIGIN")
  # Windows finds a program's DLLs in the program's folder; the import
  # libraries are for building against the stand-ins, not for running.
  install(TARGETS blockhost mx mex
    RUNTIME DESTINATION bin
    LIBRARY DESTINATION lib)
endif()
# The user's manual is the archive's README; the Octave function that runs
# blockhost stands beside the Octave module it goes with.
install(FILES ${PROJECT_SOURCE_DIR}/docs/manual.md DESTINATION . RENAME README.md)
# The pictures it shows stand beside it, as beside the manual in docs/.
install(FILES ${PROJECT_SOURCE_DIR}/docs/report.png DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
if(TARGET Zavik_sf_octave AND ZAVIK_BUILD_HOST)
  install(FILES ${PROJECT_SOURCE_DIR}/octave/blockhost_run.m
    ${PROJECT_SOURCE_DIR}/octave/blockhost_call.m ${PROJECT_SOURCE_DIR}/octave/blockhost_linearize.m
    ${PROJECT_SOURCE_DIR}/octave/blockhost_bode.m DESTINATION ${ZAVIK_MODULE_DESTINATION})
endif()
# The FMUs are made by the Linux build (host/fmu); a Windows build ships the
# ones it is pointed at.
set(ZAVIK_RELEASE_FMU_DIR "" CACHE PATH
  "Windows builds: the Linux build folder whose Zavik_sf.fmu and Zavik_sf-fmi3.fmu the release archive carries")
if(WIN32 AND ZAVIK_RELEASE_FMU_DIR)
  install(FILES ${ZAVIK_RELEASE_FMU_DIR}/Zavik_sf.fmu ${ZAVIK_RELEASE_FMU_DIR}/Zavik_sf-fmi3.fmu
    DESTINATION fmu)
endif()

if(WIN32)
  math(EXPR pointer_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(ZAVIK_PACKAGE_PLATFORM win${pointer_bits})
  set(CPACK_GENERATOR ZIP)
else()
  set(ZAVIK_PACKAGE_PLATFORM ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${ZAVIK_PACKAGE_PLATFORM})
# One folder of the archive's own name, so unpacking never spills files.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
