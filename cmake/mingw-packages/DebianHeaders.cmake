# Header-only use of a Debian library from the cross build. Only the library's
# own include folder is exposed (through a link in the build tree), never the
# whole of /usr/include, whose C library headers belong to the build machine.
function(zavik_debian_headers target folder)
  if(TARGET ${target})
    return()
  endif()
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run tools/install-deps.sh")
  endif()
  set(exposed ${CMAKE_BINARY_DIR}/debian-headers)
  file(MAKE_DIRECTORY ${exposed})
  if(NOT EXISTS ${exposed}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${exposed}/${folder} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${exposed}
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
endfunction()
