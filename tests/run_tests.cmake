# Tests of the reference host's run: its libraries (blockhost_sim, blockhost_io) driving real
# modules, and the blockhost binary. Included from tests/CMakeLists.txt.

# The test-only blocks (decay_block, failing_block) are loadable modules of
# tests/blocks.

add_executable(run_tests
  run_accuracy_test.cpp
  run_lifecycle_test.cpp
  run_allocation_test.cpp
  run_input_test.cpp
  run_output_test.cpp
  run_cli_test.cpp
  cli_manners_test.cpp
  help_layout_test.cpp
  run_output_files_test.cpp
  run_call_path_test.cpp
  run_limit_test.cpp
  block_session_test.cpp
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
  BLOCKHOST="$<TARGET_FILE:blockhost>"
  # An FMU handed to blockhost as if it were a module.
  ZAVIK_FMU="${PROJECT_BINARY_DIR}/Zavik_sf.fmu")
add_dependencies(run_tests Zavik_sf decay_block failing_block blockhost fmu_archives)
# Runs signalled a set time after they start run alone (see robustness.cmake).
set(timed_run_tests "RunCommand.InterruptsEndTheRunCleanly")
gtest_discover_tests(run_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "-${timed_run_tests}")
gtest_discover_tests(run_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "${timed_run_tests}"
  PROPERTIES RUN_SERIAL TRUE)
