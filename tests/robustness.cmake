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
set_target_properties(faulty_module PROPERTIES
  OUTPUT_NAME Zavik_sf
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/faulty)
zavik_loadable_module(faulty_module SUFFIX .mexa64 EXPORTS mexFunction)

# The real module wrapped by one that faults in a chosen method call (crash,
# hang, exit, abort, exception, stack overflow, floating-point change), to show
# that `blockhost check` survives each and names it.
add_library(fault_wrapper MODULE blocks/fault_wrapper.cpp)
target_include_directories(fault_wrapper PRIVATE ${PROJECT_SOURCE_DIR}/gateway)
target_link_libraries(fault_wrapper PRIVATE zavik_flags ${CMAKE_DL_LIBS})
target_compile_definitions(fault_wrapper PRIVATE REAL_MODULE_PATH="$<TARGET_FILE:Zavik_sf>")
set_target_properties(fault_wrapper PROPERTIES
  OUTPUT_NAME Zavik_sf
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fault)
zavik_loadable_module(fault_wrapper SUFFIX .mexa64 EXPORTS mexFunction)
add_dependencies(fault_wrapper Zavik_sf)

# A library that loads but is no block module, one whose mexFunction is data,
# and one whose loading crashes.
foreach(fixture no_entry_library:notABlockEntry data_entry_library:mexFunction
    crashing_load_library:mexFunction)
  string(REPLACE ":" ";" fixture ${fixture})
  list(GET fixture 0 name)
  list(GET fixture 1 export)
  add_library(${name} MODULE fixtures/${name}.cpp)
  target_link_libraries(${name} PRIVATE zavik_flags)
  zavik_loadable_module(${name} SUFFIX .so EXPORTS ${export})
endforeach()

find_package(nlohmann_json REQUIRED)
find_package(pugixml REQUIRED)
add_executable(blockhost_cli_tests blockhost_cli_test.cpp)
target_link_libraries(blockhost_cli_tests PRIVATE GTest::gtest_main nlohmann_json::nlohmann_json
  zavik_flags)
target_compile_definitions(blockhost_cli_tests PRIVATE
  BLOCKHOST_PATH="$<TARGET_FILE:blockhost>"
  MODULE_PATH="$<TARGET_FILE:Zavik_sf>"
  FAULTY_MODULE_PATH="$<TARGET_FILE:faulty_module>"
  FAULT_WRAPPER_PATH="$<TARGET_FILE:fault_wrapper>"
  NO_ENTRY_LIBRARY_PATH="$<TARGET_FILE:no_entry_library>"
  DATA_ENTRY_LIBRARY_PATH="$<TARGET_FILE:data_entry_library>"
  CRASHING_LOAD_LIBRARY_PATH="$<TARGET_FILE:crashing_load_library>")
target_link_libraries(blockhost_cli_tests PRIVATE pugixml::pugixml)
add_dependencies(blockhost_cli_tests blockhost Zavik_sf faulty_module fault_wrapper
  no_entry_library data_entry_library crashing_load_library)
gtest_discover_tests(blockhost_cli_tests DISCOVERY_MODE PRE_TEST)

# Load, simulate and unload the module again and again in one process.
add_executable(module_cycles module_cycles.cpp)
target_link_libraries(module_cycles PRIVATE blockhost_io blockhost_sim fmt::fmt-header-only zavik_flags)
add_dependencies(module_cycles Zavik_sf)
add_test(NAME module_cycles COMMAND module_cycles $<TARGET_FILE:Zavik_sf> 100 1000)
# Without glibc's per-thread cache the heap's count of bytes in use is exact.
set_tests_properties(module_cycles PROPERTIES
  ENVIRONMENT GLIBC_TUNABLES=glibc.malloc.tcache_count=0)

# The same cycles and the conformance battery under valgrind memcheck: no leak
# of any kind but still-reachable, no invalid access. Sanitized builds have
# their own checks and do not run under valgrind.
find_program(VALGRIND_PROGRAM valgrind)
if(VALGRIND_PROGRAM AND NOT ZAVIK_SANITIZE)
  set(memcheck ${VALGRIND_PROGRAM} --tool=memcheck --quiet --error-exitcode=99
    --leak-check=full --show-leak-kinds=definite,indirect,possible
    --errors-for-leak-kinds=definite,indirect,possible)
  add_test(NAME module_cycles_memcheck
    COMMAND ${memcheck} $<TARGET_FILE:module_cycles> $<TARGET_FILE:Zavik_sf> 100 1000)
  add_test(NAME blockhost_check_memcheck
    COMMAND ${memcheck} $<TARGET_FILE:blockhost> check $<TARGET_FILE:Zavik_sf>)
  set_tests_properties(module_cycles_memcheck blockhost_check_memcheck PROPERTIES
    LABELS valgrind TIMEOUT 600)
endif()

# Two records on one loaded module, and the exported-symbol reader.
add_executable(robustness_tests interleaved_blocks_test.cpp exported_symbols_test.cpp
  pe_exports_test.cpp)
target_link_libraries(robustness_tests PRIVATE blockhost_sim blockhost_platform GTest::gtest_main
  zavik_flags)
target_compile_definitions(robustness_tests PRIVATE
  MODULE_PATH="$<TARGET_FILE:Zavik_sf>"
  NO_ENTRY_LIBRARY_PATH="$<TARGET_FILE:no_entry_library>")
add_dependencies(robustness_tests Zavik_sf no_entry_library)
gtest_discover_tests(robustness_tests DISCOVERY_MODE PRE_TEST)

include(${PROJECT_SOURCE_DIR}/fuzz/replay.cmake)
