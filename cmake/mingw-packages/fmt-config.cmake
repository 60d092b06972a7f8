# {fmt} from Debian's libfmt-dev, used header-only by the cross build.
include(${CMAKE_CURRENT_LIST_DIR}/DebianHeaders.cmake)
zavik_debian_headers(fmt::fmt-header-only fmt FMT_HEADER_ONLY=1)
