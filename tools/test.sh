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
# kept corpus: four targets, about 4.5 min with their build (1 min of it).
tools/fuzz.sh

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer:
# about 7 min on a 15-core machine busy with other builds, 5 of them the build
# from an empty build-asan/ (1 to 3 once the compiler cache holds it), 2 the
# tests (398 of them, 6 at a time), whose longest is the linearisation of a
# block of 200 states (70 s, most of it the margins: 4000 grid points and the
# bisections of 50 phase crossovers).
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
