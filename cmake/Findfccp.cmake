# fast-cpp-csv-parser from Debian's libfccp-dev: one header and no CMake package
# of its own. Its reader thread is left out (CSV_IO_NO_THREAD): a table is read
# where it is asked for, and the Windows builds' thread model has no std::thread.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-packages/DebianHeaders.cmake)
zavik_debian_headers(fccp::fccp libfccp CSV_IO_NO_THREAD)
set(fccp_FOUND TRUE)
