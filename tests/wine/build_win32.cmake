# Builds the win32 preset's tree, configuring it first when it has not been
# configured yet. The Linux build runs this, so that one build command makes
# both and the Wine tests always see a current Windows build.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -P build_win32.cmake
if(NOT EXISTS ${BINARY_DIR}/build.ninja)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset win32
    WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} COMMAND_ERROR_IS_FATAL ANY)
