# The analysis commands (info, linearize, bode, run --stepinfo) held to the
# closed form of the block and of the test blocks, through blockhost as a
# user runs it. Included from tests/CMakeLists.txt; the cross-check against
# Octave's control package is in tests/octave.
add_executable(analysis_tests analysis_test.cpp)
target_link_libraries(analysis_tests PRIVATE GTest::gtest_main nlohmann_json::nlohmann_json
  zavik_flags)
target_compile_definitions(analysis_tests PRIVATE
  BLOCKHOST_PATH="$<TARGET_FILE:blockhost>"
  ZAVIK_MODULE="$<TARGET_FILE:Zavik_sf>"
  FAILING_BLOCK="$<TARGET_FILE:failing_block>"
  DECAY_BLOCK="$<TARGET_FILE:decay_block>"
  COUPLED_BLOCK="$<TARGET_FILE:coupled_block>"
  KINK_BLOCK="$<TARGET_FILE:kink_block>"
  SECTIONS_BLOCK="$<TARGET_FILE:sections_block>"
  FAULT_MODULE="$<TARGET_FILE:fault_wrapper>")
add_dependencies(analysis_tests blockhost Zavik_sf failing_block decay_block coupled_block kink_block
  sections_block fault_wrapper)
gtest_discover_tests(analysis_tests DISCOVERY_MODE PRE_TEST)

# The frequency evaluator of the analysis library against a plain solve.
add_executable(frequency_evaluator_tests frequency_evaluator_test.cpp)
target_link_libraries(frequency_evaluator_tests PRIVATE blockhost_analysis GTest::gtest_main
  zavik_flags)
gtest_discover_tests(frequency_evaluator_tests DISCOVERY_MODE PRE_TEST)
