#!/usr/bin/env bash
# Builds the fuzz targets (clang, the fuzz preset) and runs each for
# FUZZ_SECONDS (60 by default; the PE export reader for half that) from the
# corpus kept in fuzz/corpus/<name>/.
# New inputs go to build-fuzz/corpus/<name>/, never into the repository; a
# crash leaves its input in build-fuzz/artifacts/ and fails the run. Copy such
# an input into fuzz/corpus/<name>/ to keep it as a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"

cmake --preset fuzz
cmake --build --preset fuzz
mkdir -p build-fuzz/artifacts
for corpus in fuzz/corpus/*/; do
  name="$(basename "$corpus")"
  scratch="build-fuzz/corpus/$name"
  mkdir -p "$scratch"
  target_seconds="$seconds"
  # The PE export reader follows a few small tables: half the time covers it.
  if [[ "$name" == pe_exports ]]; then
    target_seconds=$(( (seconds + 1) / 2 ))
  fi
  echo "fuzzing $name for ${target_seconds} s"
  "build-fuzz/fuzz/${name}_fuzzer" -max_total_time="$target_seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$name-" \
    "$scratch" "$corpus"
done
