# CLI11 from Debian's libcli11-dev (header-only), for the cross build.
include(${CMAKE_CURRENT_LIST_DIR}/DebianHeaders.cmake)
zavik_debian_headers(CLI11::CLI11 CLI)
