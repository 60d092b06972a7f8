#!/usr/bin/env bash
# Peak memory of blockhost run writing CSV to a file, for 10^5, 10^6 and 10^7
# steps of the block's unit step response: it must not grow with the run,
# since rows are streamed out and nothing of the run is kept.
#
#   bench/peak_memory.sh [BUILD_DIR]     (default: build)
#
# Needs GNU time (/usr/bin/time) for the peak resident set size.
set -euo pipefail
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%-8s %-6s %10s %12s %14s\n' steps calls "peak KiB" "CSV MiB" "wall s"
for calls in flags slots; do
    for stop in 100 1000 10000; do
        steps=$((stop * 1000))
        /usr/bin/time -f '%M %e' -o "$work/usage" \
            "$build/blockhost" run "$build/Zavik_sf.mexa64" --quiet --calls "$calls" \
            --input step:1,0 --stop "$stop" --output "$work/out.csv"
        read -r peak wall < "$work/usage"
        size=$(( $(stat -c %s "$work/out.csv") / 1048576 ))
        printf '%-8s %-6s %10s %12s %14s\n' "$steps" "$calls" "$peak" "$size" "$wall"
    done
done
