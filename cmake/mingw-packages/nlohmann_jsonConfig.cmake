# nlohmann-json from Debian's nlohmann-json3-dev (header-only), for the cross build.
include(${CMAKE_CURRENT_LIST_DIR}/DebianHeaders.cmake)
zavik_debian_headers(nlohmann_json::nlohmann_json nlohmann)
