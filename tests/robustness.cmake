# Tests of robustness: blockhost on good and bad input, the module's lifecycle
# in one process, and a module with a deliberate fault.

# The module's own sources with the error report swapped for a faulty one, so
# that `blockhost check` can be shown to fail and name the check. It is named
# like the real module, because a host names the block after the file.
get_target_property(zavik_core_sources zavik_core SOURCES)
get_target_property(zavik_core_dir zavik_core SOURCE_DIR)
set(faulty_module_sources fixtures/faulty_error_status.cpp)
foreach(source IN LISTS zavik_core_sources)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${zavik_core_dir})
  if(NOT source MATCHES "/error_status\\.cpp$")
    list(APPEND faulty_module_sources ${source})
  endif()
endforeach()
add_library(faulty_module MODULE ${faulty_module_sources})
target_include_directories(faulty_module PRIVATE
  ${PROJECT_SOURCE_DIR}/gateway ${PROJECT_SOURCE_DIR}/model)
target_link_libraries(faulty_module PRIVATE zavik_flags)
target_link_options(faulty_module PRIVATE
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/gateway/mexFunction.map)
set_target_properties(faulty_module PROPERTIES
  PREFIX "" OUTPUT_NAME Zavik_sf SUFFIX ".mexa64"
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/faulty)

# A library that loads but is no block module.
add_library(no_entry_library MODULE fixtures/no_entry_library.cpp)
target_link_libraries(no_entry_library PRIVATE zavik_flags)

find_package(nlohmann_json REQUIRED)
add_executable(blockhost_cli_tests blockhost_cli_test.cpp)
target_link_libraries(blockhost_cli_tests PRIVATE GTest::gtest_main nlohmann_json::nlohmann_json
  zavik_flags)
target_compile_definitions(blockhost_cli_tests PRIVATE
  BLOCKHOST_PATH="$<TARGET_FILE:blockhost>"
  MODULE_PATH="$<TARGET_FILE:Zavik_sf>"
  FAULTY_MODULE_PATH="$<TARGET_FILE:faulty_module>"
  NO_ENTRY_LIBRARY_PATH="$<TARGET_FILE:no_entry_library>")
add_dependencies(blockhost_cli_tests blockhost Zavik_sf faulty_module no_entry_library)
gtest_discover_tests(blockhost_cli_tests DISCOVERY_MODE PRE_TEST)
