# Builds a Windows preset's tree (win32 or win64), configuring it first when it
# has not been configured yet. The Linux build runs this, so that one build
# command makes all of them and the Wine tests always see a current build.
#   cmake -DSOURCE_DIR=... -DPRESET=... -DBINARY_DIR=... -P build_windows.cmake
if(NOT EXISTS ${BINARY_DIR}/build.ninja)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET}
    WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} COMMAND_ERROR_IS_FATAL ANY)
