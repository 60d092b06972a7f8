#!/usr/bin/env bash
# The manual's FMU job: fmu_import runs the FMU under an input table for 2 s at
# its internal step; its time,u,y rows must be blockhost run's, byte for byte.
#
#   import_as_run.sh FMU_IMPORT FMU BLOCKHOST MODULE
set -euo pipefail
fmu_import=$1 fmu=$2 blockhost=$3 module=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'time,u\n0,0\n0.1,1\n1,-0.5\n1.5,2\n' >"$work/u.csv"
"$fmu_import" "$fmu" --input "$work/u.csv" --stop 2 --output "$work/fmu.csv"
"$blockhost" run "$module" --quiet --input "csv:$work/u.csv" --stop 2 --output "$work/run.csv"
cut -d, -f1-3 "$work/run.csv" >"$work/expected.csv"
if ! cmp -s "$work/fmu.csv" "$work/expected.csv"; then
    echo "fmu_import's rows differ from blockhost run's:"
    diff "$work/expected.csv" "$work/fmu.csv" | head -5
    exit 1
fi
