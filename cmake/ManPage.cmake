# blockhost's manual page, made with help2man from the built program's help
# texts (cmake/make_man_page.cmake) and installed under share/man/man1, where
# `man -l` shows it from an unpacked archive. A build whose blockhost cannot run
# here (a Windows cross-build) makes none.
if(NOT ZAVIK_BUILD_HOST OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man not found: no manual page (tools/install-deps.sh installs it)")
  return()
endif()
set(ZAVIK_MAN_PAGE ${PROJECT_BINARY_DIR}/blockhost.1)
add_custom_command(OUTPUT ${ZAVIK_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DBLOCKHOST=$<TARGET_FILE:blockhost> -DHELP2MAN=${HELP2MAN}
          -DINCLUDE=${PROJECT_SOURCE_DIR}/docs/blockhost.h2m -DOUTPUT=${ZAVIK_MAN_PAGE}
          -P ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
  DEPENDS blockhost ${PROJECT_SOURCE_DIR}/docs/blockhost.h2m
          ${PROJECT_SOURCE_DIR}/cmake/make_man_page.cmake
  COMMENT "Making the manual page blockhost.1")
add_custom_target(blockhost_man_page ALL DEPENDS ${ZAVIK_MAN_PAGE})
install(FILES ${ZAVIK_MAN_PAGE} DESTINATION share/man/man1)
