# Eigen from Debian's libeigen3-dev (header-only), for the cross build. Its
# headers are included as <Eigen/...> and <unsupported/Eigen/...>, so the
# folder that holds Eigen/ and unsupported/ is exposed, through links in the
# build tree, rather than /usr/include.
if(TARGET Eigen3::Eigen)
  return()
endif()
if(NOT EXISTS /usr/include/eigen3/Eigen)
  message(FATAL_ERROR "/usr/include/eigen3 is missing: run tools/install-deps.sh")
endif()
set(exposed ${CMAKE_BINARY_DIR}/debian-headers/eigen3-root)
file(MAKE_DIRECTORY ${exposed})
foreach(part Eigen unsupported)
  if(NOT EXISTS ${exposed}/${part})
    file(CREATE_LINK /usr/include/eigen3/${part} ${exposed}/${part} SYMBOLIC)
  endif()
endforeach()
add_library(Eigen3::Eigen INTERFACE IMPORTED)
set_target_properties(Eigen3::Eigen PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${exposed})
set(Eigen3_FOUND TRUE)
set(EIGEN3_VERSION_STRING 3.4.0)
