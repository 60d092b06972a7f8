# Boost's header-only libraries (Odeint among them) from Debian's libboost-dev,
# for the cross build.
include(${CMAKE_CURRENT_LIST_DIR}/DebianHeaders.cmake)
zavik_debian_headers(Boost::headers boost)
set(Boost_FOUND TRUE)
