# The fuzz targets built without libFuzzer, replaying the corpus kept in the
# repository as an ordinary test: every input a fuzzer once found stays a
# regression test, in every build. FuzzedDataProvider.h comes with clang's
# runtime package; it is copied alone, so that no other clang header reaches
# a GCC build. Included from this folder's CMakeLists.txt in a build with tests.
find_file(FUZZED_DATA_PROVIDER_HEADER fuzzer/FuzzedDataProvider.h
  PATHS /usr/lib/llvm-14/lib/clang/14.0.6/include /usr/lib/llvm-14/lib/clang/14/include
  NO_DEFAULT_PATH)
if(NOT FUZZED_DATA_PROVIDER_HEADER)
  message(WARNING "FuzzedDataProvider.h not found (libclang-rt-14-dev): corpus replay skipped")
  return()
endif()
set(fuzz_include_dir ${CMAKE_BINARY_DIR}/fuzz-include)
configure_file(${FUZZED_DATA_PROVIDER_HEADER} ${fuzz_include_dir}/fuzzer/FuzzedDataProvider.h
  COPYONLY)

set(fuzz_dir ${CMAKE_CURRENT_SOURCE_DIR})
add_executable(command_line_fuzz_replay command_line_fuzzer.cpp replay_main.cpp)
target_include_directories(command_line_fuzz_replay SYSTEM PRIVATE ${fuzz_include_dir})
target_link_libraries(command_line_fuzz_replay PRIVATE zavik_core mex mx zavik_flags)
add_test(NAME command_line_corpus
  COMMAND command_line_fuzz_replay ${fuzz_dir}/corpus/command_line)

add_executable(csv_input_fuzz_replay csv_input_fuzzer.cpp replay_main.cpp)
target_include_directories(csv_input_fuzz_replay SYSTEM PRIVATE ${fuzz_include_dir})
target_link_libraries(csv_input_fuzz_replay PRIVATE blockhost_io zavik_flags)
add_test(NAME csv_input_corpus COMMAND csv_input_fuzz_replay ${fuzz_dir}/corpus/csv_input)

add_executable(pe_exports_fuzz_replay pe_exports_fuzzer.cpp replay_main.cpp)
target_link_libraries(pe_exports_fuzz_replay PRIVATE blockhost_platform zavik_flags)
add_test(NAME pe_exports_corpus COMMAND pe_exports_fuzz_replay ${fuzz_dir}/corpus/pe_exports)

add_executable(serialized_state_fuzz_replay serialized_state_fuzzer.cpp replay_main.cpp)
target_link_libraries(serialized_state_fuzz_replay PRIVATE fmu_host_parts zavik_flags)
add_test(NAME serialized_state_corpus
  COMMAND serialized_state_fuzz_replay ${fuzz_dir}/corpus/serialized_state)
