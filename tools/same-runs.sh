#!/usr/bin/env bash
# Runs the blockhost of two builds over the same cases and compares what they
# give byte for byte: standard output, standard error, exit status and any
# out.* file a case writes. Besides `run`, the cases take in `check`, `sizes`
# and the FMU binaries: their descriptions, and their values at every
# communication point through the old build's fmu_run (one importer for both,
# so that only the FMU binary changes).
#
#   tools/same-runs.sh OLD_BUILD NEW_BUILD
#
# Prints one line per case that differs and a summary line; exits 0 when all
# are the same, 1 when any differ. Both sides run in one folder through links
# of the same names, so the paths and the program name in messages compare too.
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: tools/same-runs.sh OLD_BUILD NEW_BUILD" >&2
    exit 2
fi
old=$(cd "$1" && pwd) && new=$(cd "$2" && pwd) || exit 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/old" "$work/new"
cd "$work/run" || exit 2
printf 'time,u\n0,0\n0.25,1\n0.7,-0.5\n1.2,2\n3,0\n' >table.csv

# Wide, so that no solver's line wraps.
mapfile -t solvers < <(COLUMNS=200 "$old/blockhost" run --help |
    awk '/--solver/ {on = 1; next} on && /^ +[a-z]/ {print $1; next} {on = 0}')
if [ ${#solvers[@]} -eq 0 ]; then
    echo "same-runs.sh: no solvers in $old/blockhost run --help" >&2
    exit 2
fi

# The cases, one command line each (words without spaces).
cases=()
bh="./blockhost run Zavik_sf.mexa64"
inputs=("" "--input step" "--input step:1,0.5" "--input pulse" "--input sine" "--input ramp"
    "--input chirp" "--input constant:2" "--input csv:table.csv --interp hold"
    "--input csv:table.csv --interp linear")
spans=("--stop 2" "--start 0.5 --stop 1.5" "--stop 2 --output-interval 0.003" "--stop 20")
for solver in "${solvers[@]}"; do
    for calls in flags slots; do
        for input in "${inputs[@]}"; do
            for span in "${spans[@]}"; do
                cases+=("$bh --solver $solver --calls $calls $input $span")
            done
        done
    done
done
# Traces are big: a few runs of 2 s.
for solver in euler rk4; do
    for calls in flags slots; do
        for trace in --trace --trace=values; do
            cases+=("$bh --solver $solver --calls $calls --input step --stop 2 $trace"
                "$bh --solver $solver --calls $calls --input csv:table.csv --interp linear --stop 2 $trace")
        done
    done
done
# Refusals and errors (a constant 1e308 drives y past the largest double at
# t = 0.065), and the runs that write files.
for calls in flags slots; do
    cases+=("$bh --calls $calls --step 0.01 --stop 1"
        "$bh --calls $calls --input constant:1e308 --stop 2"
        "$bh --calls $calls --input constant:1e308 --stop 2 --allow-nonfinite"
        "$bh --calls $calls --input constant:1e308 --stop 0.07 --allow-nonfinite --trace=values")
done
cases+=("$bh --solver no-such-solver" "$bh --stop 1.0005" "$bh --output-interval 0.0015"
    "$bh --input csv:no-such.csv" "$bh --input no-such-signal" "$bh --no-such-option"
    "./blockhost run no-such.mexa64" "./blockhost run --help"
    "$bh --input step --stop 2 --output out.csv" "$bh --input sine --stop 2 --plot out.svg"
    "./blockhost check Zavik_sf.mexa64 --jobs 1" "./blockhost check Zavik_sf.mexa64 --jobs 1 --json"
    "./blockhost check --list" "./blockhost sizes Zavik_sf.mexa64"
    "./blockhost sizes Zavik_sf.mexa64 --json" "./blockhost sizes Zavik_sf.mexa64 1")
# fmu_run steps 0.001 s from 0 to 2 s, saves the state at 1 s, goes on, restores it.
if [ -x "$old/fmu_run" ]; then
    for v in 2 3; do
        token=$(grep -o -m 1 -E '(guid|instantiationToken)="[^"]*"' "$old/fmu/fmi$v/modelDescription.xml" |
            cut -d '"' -f 2)
        cases+=("cat fmi$v.xml" "./fmu_run $v ./fmi$v.so $token out.csv")
    done
    ln -s "$old/fmu_run" fmu_run
else
    echo "same-runs.sh: no $old/fmu_run, so the FMUs' values are not compared" >&2
fi

# run SIDE BUILD WORDS...: one side of a case, through links into BUILD.
run() {
    local side=$1 build=$2 f v
    shift 2
    ln -sfn "$build/blockhost" blockhost
    ln -sfn "$build/Zavik_sf.mexa64" Zavik_sf.mexa64
    for v in 2 3; do
        ln -sfn "$build/fmu/fmi$v/Zavik_sf.so" "fmi$v.so"
        ln -sfn "$build/fmu/fmi$v/modelDescription.xml" "fmi$v.xml"
    done
    "$@" >"../$side/stdout" 2>"../$side/stderr"
    echo $? >"../$side/status"
    # check prints how long each check took: the one thing that may differ
    if [ "$2" = check ]; then
        sed -i -E 's/ +[0-9]+\.[0-9]+ ms( |$)/ # ms\1/; s/("seconds": )[0-9.e+-]+/\1#/' "../$side/stdout"
    fi
    for f in out.*; do
        if [ -e "$f" ]; then mv "$f" "../$side/"; fi
    done
}

differ=0
for line in "${cases[@]}"; do
    read -ra words <<<"$line"
    run old "$old" "${words[@]}"
    run new "$new" "${words[@]}"
    what=$(cd .. && diff -rq old new | sed -E 's/^Files old\/([^ ]*) and .*/\1/;
        s/^Only in (old|new): (.*)/\2 (only \1)/' | paste -sd ' ' -)
    if [ -n "$what" ]; then
        echo "differ: $line: $what"
        differ=$((differ + 1))
    fi
    rm -f ../old/* ../new/*
done

if [ "$differ" -eq 0 ]; then
    echo "${#cases[@]} cases, all the same"
else
    echo "${#cases[@]} cases, $differ differ"
    exit 1
fi
