#!/usr/bin/env bash
# The unpacked Linux release archive run on an older system: a minimal Debian
# 11 (glibc 2.31) root made with debootstrap from its default mirror and kept
# in the build folder, so that it is made once. Inside it run blockhost run,
# check, bode and fmu_import on both FMUs; their CSV must be byte for byte
# what the same tree writes on this machine.
#
#   debian11_run.sh CPACK_CONFIG ARCHIVE_NAME ROOT
#
# Exits 77 (skipped, with one line saying why) when the root cannot be made:
# no debootstrap, not root, or no network.
set -euo pipefail

config=$1 archive=$2 root=$3
skip() {
    echo "SKIPPED: $*"
    exit 77
}
if [ ! -x "$root/bin/sh" ]; then
    command -v debootstrap >/dev/null || skip "debootstrap not found (tools/install-deps.sh installs it)"
    [ "$(id -u)" -eq 0 ] || skip "making a Debian 11 root with debootstrap needs root"
    rm -rf "$root.partial"
    if ! debootstrap --variant=minbase bullseye "$root.partial" >"$root.log" 2>&1; then
        rm -rf "$root.partial"
        skip "debootstrap could not make a Debian 11 root (no network?): $(tail -n 1 "$root.log")"
    fi
    mv "$root.partial" "$root"
fi
[ "$(id -u)" -eq 0 ] || skip "running in the Debian 11 root needs root (chroot)"

scratch=$(mktemp -d)
inside=$(mktemp -d "$root/tmp/zavik.XXXXXX")
trap 'rm -rf "$scratch" "$inside"' EXIT
cpack --config "$config" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
for side in here there; do
    mkdir "$scratch/$side"
    (cd "$scratch/$side" && cmake -E tar xf "$scratch/packages/$archive")
done
tree=${archive%.tar.gz}
mv "$scratch/there/$tree" "$inside/"
printf 'time,u\n0,0\n0.1,1\n1,-0.5\n1.5,2\n' >"$scratch/u.csv"

# The jobs, run in the tree's folder with outputs in out/.
jobs='set -e
mkdir -p out
bin/blockhost run mex/Zavik_sf.mexa64 --quiet --input step --stop 2 --output out/run.csv
bin/blockhost check mex/Zavik_sf.mexa64 > out/check.txt
bin/blockhost bode mex/Zavik_sf.mexa64 --output out/bode.csv
bin/fmu_import fmu/Zavik_sf.fmu --input ../u.csv --stop 2 --output out/fmi2.csv
bin/fmu_import fmu/Zavik_sf-fmi3.fmu --input ../u.csv --stop 2 --output out/fmi3.csv'
cp "$scratch/u.csv" "$inside/u.csv"
(cd "$scratch/here/$tree" && cp "$scratch/u.csv" ../u.csv && env -u LD_LIBRARY_PATH sh -c "$jobs" 2>"$scratch/here.log") ||
    { echo "the jobs failed on this machine:"; head -n 20 "$scratch/here.log"; exit 1; }
# The loader finds the tree's libraries through /proc ($ORIGIN): the root gets
# a /proc of its own, in a mount namespace that ends with the jobs.
if ! unshare --mount --fork --pid --mount-proc="$root/proc" chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp \
    sh -c "cd '${inside#"$root"}/$tree' && $jobs" >"$scratch/debian11.log" 2>&1; then
    echo "the jobs failed in the Debian 11 root:"
    head -n 20 "$scratch/debian11.log"
    exit 1
fi

failed=0
for out in run.csv bode.csv fmi2.csv fmi3.csv; do
    if ! cmp -s "$scratch/here/$tree/out/$out" "$inside/$tree/out/$out"; then
        echo "$out differs between this machine and Debian 11:"
        diff "$scratch/here/$tree/out/$out" "$inside/$tree/out/$out" | head -n 5
        failed=1
    fi
done
# The battery's summary line (its timings differ from run to run).
if [ "$(tail -n 1 "$scratch/here/$tree/out/check.txt")" != "$(tail -n 1 "$inside/$tree/out/check.txt")" ]; then
    echo "check's summary differs: $(tail -n 1 "$inside/$tree/out/check.txt")"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "Debian 11: run, check, bode and fmu_import on both FMUs give this machine's outputs"
exit "$failed"
