#!/usr/bin/env bash
# Instruction counts of blockhost run's step loop under valgrind's callgrind:
# the block's unit step response for 10 s (10^4 steps of 0.001 s) with each
# solver and each call path, CSV written to a file. Only the step loop is
# counted (--toggle-collect), so the figures hold nothing of loading or start.
#
#   bench/instructions.sh [BUILD_DIR]     (default: build)
#
# Per mdlOutputs and per mdlDerivatives: the block's own methods. Per
# flag-protocol call: mexFunction from entry to return, the method included,
# and without it (the protocol alone). Per step: everything the loop does for
# one step, without the CSV formatting, which is given per row apart.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build}"
blockhost="$build/blockhost"
module="$build/Zavik_sf.mexa64"
steps=10000
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# name -> "calls<TAB>inclusive instructions", from one profile
measure() {
    local solver=$1 calls=$2
    valgrind --tool=callgrind --callgrind-out-file="$work/profile" \
        --compress-strings=no --compress-pos=no --toggle-collect='mexCallGuarded' \
        "$blockhost" run "$module" --quiet --solver "$solver" --calls "$calls" \
        --input step:1,0 --stop 10 --output "$work/out.csv" >/dev/null 2>&1
    awk -v FUNCS='mdlOutputs|mdlUpdate|mdlDerivatives|mexFunction|CsvWriter::sample' \
        -f "$here/callgrind_per_call.awk" "$work/profile" > "$work/calls"
    total=$(awk '/^summary:/ {print $2}' "$work/profile")
}

field() { # name column
    awk -F '\t' -v name="$1" -v column="$2" '$1 == name {print $column}' "$work/calls"
}

printf '%-6s %-6s %12s %14s %12s %14s %12s %10s\n' solver calls "Ir/outputs" "Ir/derivatives" \
    "Ir/flagcall" "Ir/protocol" "Ir/step" "Ir/csvrow"
for solver in euler rk4; do
    for calls in flags slots; do
        measure "$solver" "$calls"
        outputs=$(awk -v c="$(field mdlOutputs 2)" -v i="$(field mdlOutputs 3)" 'BEGIN {printf "%.1f", i / c}')
        derivatives=$(awk -v c="$(field mdlDerivatives 2)" -v i="$(field mdlDerivatives 3)" 'BEGIN {printf "%.1f", i / c}')
        entry_calls=$(field mexFunction 2)
        if [ "$entry_calls" -gt 0 ]; then
            flagcall=$(awk -v c="$entry_calls" -v i="$(field mexFunction 3)" 'BEGIN {printf "%.1f", i / c}')
            protocol=$(awk -v c="$entry_calls" -v i="$(field mexFunction 3)" \
                -v m="$(( $(field mdlOutputs 3) + $(field mdlUpdate 3) + $(field mdlDerivatives 3) ))" \
                'BEGIN {printf "%.1f", (i - m) / c}')
        else
            flagcall=-
            protocol=-
        fi
        csv=$(field CsvWriter::sample 3)
        step=$(awk -v t="$total" -v c="$csv" -v n="$steps" 'BEGIN {printf "%.1f", (t - c) / n}')
        row=$(awk -v c="$csv" -v r="$(field CsvWriter::sample 2)" 'BEGIN {printf "%.1f", c / r}')
        printf '%-6s %-6s %12s %14s %12s %14s %12s %10s\n' "$solver" "$calls" "$outputs" \
            "$derivatives" "$flagcall" "$protocol" "$step" "$row"
    done
done

# The hand-written limit and the memory floor, one benchmark iteration each of
# 10^6 steps (zavik_bench's Limit/ and MemoryFloor/), for comparison per step.
valgrind --tool=callgrind --callgrind-out-file="$work/limit" \
    --compress-strings=no --compress-pos=no \
    --toggle-collect='limit::limit*' --toggle-collect='limit::floor*' \
    "$build/zavik_bench" --benchmark_filter='^(Limit|MemoryFloor)/' \
    --benchmark_min_time=0.001 >/dev/null 2>&1
printf '\n%-12s %10s\n' "" "Ir/step"
awk -v FUNCS='limit::limitEuler|limit::limitRk4|limit::floorEuler|limit::floorRk4' \
    -f "$here/callgrind_per_call.awk" "$work/limit" |
    awk -F '\t' '{sub("limit::", "", $1); printf "%-12s %10.1f\n", $1, $3 / $2 / 1e6}'
