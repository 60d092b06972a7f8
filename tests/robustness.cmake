# Tests of robustness: blockhost on good and bad input, the module's lifecycle
# in one process, the check battery on another block (tests/blocks: lag_block,
# failing_block), and modules with deliberate faults: the test blocks
# (tests/blocks: fault_wrapper) and fixtures (tests/fixtures: faulty_module,
# no_entry_library, data_entry_library, crashing_load_library).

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
  CRASHING_LOAD_LIBRARY_PATH="$<TARGET_FILE:crashing_load_library>"
  LAG_BLOCK_PATH="$<TARGET_FILE:lag_block>"
  FAILING_BLOCK_PATH="$<TARGET_FILE:failing_block>")
target_link_libraries(blockhost_cli_tests PRIVATE pugixml::pugixml)
add_dependencies(blockhost_cli_tests blockhost Zavik_sf faulty_module fault_wrapper
  no_entry_library data_entry_library crashing_load_library lag_block failing_block)
# A check of a hanging block is ended after a time limit of 1 s, within which
# the other checks of the battery must finish: it runs alone.
set(timed_cli_tests "BlockhostCheck.SurvivesAModuleThatFaultsInOneCall")
gtest_discover_tests(blockhost_cli_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "-${timed_cli_tests}")
gtest_discover_tests(blockhost_cli_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "${timed_cli_tests}"
  PROPERTIES RUN_SERIAL TRUE)

# blockhost against hostile processes, signals and files (POSIX: pipes, process
# groups, signals).
add_executable(hostile_process_tests hostile_process_test.cpp)
target_link_libraries(hostile_process_tests PRIVATE GTest::gtest_main nlohmann_json::nlohmann_json
  zavik_flags)
target_compile_definitions(hostile_process_tests PRIVATE
  BLOCKHOST_PATH="$<TARGET_FILE:blockhost>"
  MODULE_PATH="$<TARGET_FILE:Zavik_sf>"
  FAULT_WRAPPER_PATH="$<TARGET_FILE:fault_wrapper>")
add_dependencies(hostile_process_tests blockhost Zavik_sf fault_wrapper)
# They signal a run a set time after it starts, or give a check a time limit:
# each runs alone, so that a loaded machine does not move where the signal lands.
gtest_discover_tests(hostile_process_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)

# Load, simulate and unload the module again and again in one process.
add_executable(module_cycles module_cycles.cpp)
target_link_libraries(module_cycles PRIVATE blockhost_io blockhost_sim fmt::fmt-header-only zavik_flags)
target_include_directories(module_cycles PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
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
  # The protocol's checks alone, on a block of another shape.
  add_test(NAME blockhost_check_other_block_memcheck
    COMMAND ${memcheck} $<TARGET_FILE:blockhost> check $<TARGET_FILE:lag_block>)
  set_tests_properties(module_cycles_memcheck blockhost_check_memcheck
    blockhost_check_other_block_memcheck PROPERTIES LABELS valgrind TIMEOUT 600)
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
