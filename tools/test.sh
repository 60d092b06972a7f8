#!/usr/bin/env bash
# Builds and runs every test suite of the project.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default
cmake --build --preset default
ctest --preset default

# The conformance battery on the module just built (the ctest suites run it too).
build/blockhost check build/Zavik_sf.mexa64 | tail -n 1

# Each fuzz target for FUZZ_SECONDS (60 s; the PE export reader 30 s) from the
# kept corpus: three targets, about 3 min with their build.
tools/fuzz.sh

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (about 1 min 50 s on 2 cores, build included).
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
