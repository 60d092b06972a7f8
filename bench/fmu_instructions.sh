#!/usr/bin/env bash
# Instruction counts of the FMU's calls under valgrind's callgrind, beside the
# FMU floor's (bench/fmu_floor.h): one iteration of zavik_bench's
# Fmu/doStep/internal_steps_per_call/{1,10} (10^6 internal steps of 0.001 s,
# u set before and y read after every communication step), per call of each.
#
#   bench/fmu_instructions.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fmu='fmi2DoStep|fmi2SetReal|fmi2GetReal'
floor='fmu_floor::(anonymous namespace)::doStep|fmu_floor::(anonymous namespace)::setReal|fmu_floor::(anonymous namespace)::getReal'
printf '%-10s %-8s %12s %12s %12s %14s\n' "" "per call" "Ir/doStep" "Ir/setReal" "Ir/getReal" "Ir/internal"
for per_call in 1 10; do
    valgrind --tool=callgrind --callgrind-out-file="$work/profile" \
        --compress-strings=no --compress-pos=no \
        --toggle-collect='*runBoth*' \
        "$build/zavik_bench" --benchmark_filter="^Fmu/doStep/internal_steps_per_call/$per_call/" \
        --benchmark_min_time=0.001 >/dev/null 2>&1
    awk -v FUNCS="$fmu|$floor" -f "$here/callgrind_per_call.awk" "$work/profile" > "$work/calls"
    for side in fmu floor; do
        if [ "$side" = fmu ]; then names="$fmu"; else names="$floor"; fi
        IFS='|' read -r step set get <<<"$names"
        per() { awk -F '\t' -v name="$1" '$1 == name && $2 > 0 {printf "%.1f", $3 / $2}' "$work/calls"; }
        steps=$(per "$step")
        internal=$(awk -v s="$steps" -v n="$per_call" 'BEGIN {printf "%.1f", s / n}')
        printf '%-10s %-8s %12s %12s %12s %14s\n' "$side" "$per_call" "$steps" "$(per "$set")" \
            "$(per "$get")" "$internal"
    done
done
