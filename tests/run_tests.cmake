# Tests of the reference host's run: its libraries (blockhost_sim, blockhost_io) driving real
# modules, and the blockhost binary. Included from tests/CMakeLists.txt.

# Test-only blocks, built as loadable modules against the shared record header.
function(add_test_block name)
  add_library(${name} MODULE blocks/${name}.cpp blocks/block_kit.cpp
    ${PROJECT_SOURCE_DIR}/gateway/error_status.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/gateway blocks)
  target_link_libraries(${name} PRIVATE zavik_flags)
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/blocks)
  zavik_loadable_module(${name} SUFFIX .mexa64 EXPORTS mexFunction)
endfunction()
add_test_block(decay_block)
add_test_block(failing_block)

add_executable(run_tests
  run_accuracy_test.cpp
  run_lifecycle_test.cpp
  run_allocation_test.cpp
  run_input_test.cpp
  run_output_test.cpp
  run_cli_test.cpp
  run_call_path_test.cpp
  run_limit_test.cpp
  task_schedule_test.cpp
  solver_stepper_test.cpp)
# Boost.Odeint is the reference the solvers' stepper is held to.
find_package(Boost 1.74 REQUIRED)
target_link_libraries(run_tests PRIVATE blockhost_io blockhost_sim blockhost_solvers
  Boost::headers GTest::gtest_main zavik_flags)
# The benchmarks' limit, to check that it computes what the host computes.
target_include_directories(run_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
target_compile_definitions(run_tests PRIVATE
  ZAVIK_MODULE="$<TARGET_FILE:Zavik_sf>"
  DECAY_BLOCK="$<TARGET_FILE:decay_block>"
  FAILING_BLOCK="$<TARGET_FILE:failing_block>"
  BLOCKHOST="$<TARGET_FILE:blockhost>")
add_dependencies(run_tests Zavik_sf decay_block failing_block blockhost)
gtest_discover_tests(run_tests DISCOVERY_MODE PRE_TEST)
