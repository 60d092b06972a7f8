#!/usr/bin/env bash
# Makes a release archive with cpack, unpacks it into an empty folder outside
# the build tree and runs what a user would run first from there: the manual's
# first run (its CSV and its page), sizes and --version. The run's CSV must be byte for byte what the
# build tree's own blockhost writes.
#
#   unpacked_archive.sh CPACK_CONFIG ARCHIVE_NAME VERSION MODULE LINUX_BLOCKHOST LINUX_MODULE [FMU_DIR]
#
# Every archive holds README.md, LICENSE and both FMUs, byte for byte those in
# FMU_DIR (default: the build tree of CPACK_CONFIG), the Linux build's.
# ARCHIVE_NAME is the file cpack must make (Zavik_sf-1.0-win64.zip, ...) and
# MODULE the module's path inside the unpacked tree. A .zip archive holds the
# Windows build, whose blockhost.exe runs under $WINE (with the caller's
# WINEPREFIX); a .tar.gz one holds the Linux build, which must find its
# libraries inside the tree alone, and the FMUs.
set -euo pipefail

config=$1 archive=$2 version=$3 module=$4 linux_blockhost=$5 linux_module=$6
build_tree=$(cd "$(dirname "$config")" && pwd)
fmu_dir=${7:-$build_tree}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$config" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
if [ ! -f "$scratch/packages/$archive" ]; then
    echo "cpack did not make $archive; it made:"
    ls "$scratch/packages"
    exit 1
fi

# Unpacked as a user would, away from the build tree.
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$scratch/packages/$archive")
tree="$scratch/unpacked/${archive%%.zip}"
tree="${tree%%.tar.gz}"
if [ ! -d "$tree" ]; then
    echo "$archive does not unpack into one folder of its own name"
    exit 1
fi
cd "$tree"

failed=0
fail() {
    echo "$archive: $*"
    failed=1
}
for file in README.md LICENSE "$module"; do
    [ -f "$file" ] || fail "$file is missing"
done
# The FMUs, each holding every platform's binary, as the Linux build made them.
for fmu in Zavik_sf.fmu Zavik_sf-fmi3.fmu; do
    cmp -s "fmu/$fmu" "$fmu_dir/$fmu" || fail "fmu/$fmu is missing or not the build's"
done

case "$archive" in
*.zip)
    blockhost=(${WINE:-wine} bin/blockhost.exe)
    for file in bin/libmx.dll bin/libmex.dll bin/fmu_import.exe; do
        [ -f "$file" ] || fail "$file is missing"
    done
    ;;
*)
    blockhost=(bin/blockhost)
    # Nothing may lead back into the build tree: run paths are relative to the
    # binary, and every library the loader picks comes from the tree or the
    # system.
    for binary in bin/blockhost bin/fmu_import lib/*.so "$module"; do
        if readelf -d "$binary" | grep -E 'R(UN)?PATH' | grep -v '\$ORIGIN' >/dev/null; then
            fail "$binary has a run path outside the tree: $(readelf -d "$binary" | grep PATH)"
        fi
        # Released binaries need only the C library (glibc 2.28 keeps threads
        # and loading in libpthread and libdl) and the GCC runtime's unwinder
        # besides the tree's own.
        others=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
            grep -vxE 'libmx\.so|libmex\.so|libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|libgcc_s\.so\.1|ld-linux-x86-64\.so\.2' || true)
        if [ -n "$others" ]; then
            fail "$binary needs libraries a user may not have: $(echo $others)"
        fi
    done
    if env -u LD_LIBRARY_PATH ldd bin/blockhost | grep -F "$build_tree" >/dev/null; then
        fail "bin/blockhost loads from the build tree: $(ldd bin/blockhost)"
    fi
    for lib in libmx.so libmex.so; do
        env -u LD_LIBRARY_PATH ldd bin/blockhost | grep -F "$lib => $tree/" >/dev/null ||
            fail "bin/blockhost does not load the tree's $lib"
    done
    ;;
esac

# The README is the user's manual, which speaks of the archive, not of a build.
head -1 README.md | grep -qF "user's manual" || fail "README.md is not the user's manual"
if grep -nE '(^|[ `(])build/' README.md >/dev/null; then
    fail "README.md speaks of the build tree: $(grep -nE '(^|[ `(])build/' README.md | head -3)"
fi
# Every picture it shows is there.
while read -r picture; do
    [ -f "$picture" ] || fail "README.md shows $picture, which the archive lacks"
done < <(grep -oE '!\[[^]]*\]\([^)]+\)' README.md | sed -E 's/.*\(([^)]+)\)$/\1/')

case "$archive" in
*.tar.gz)
    # The manual page, shown as a user would from the unpacked tree.
    page=share/man/man1/blockhost.1
    if [ ! -f "$page" ]; then
        fail "$page is missing"
    # Read whole before it is searched: grep -q leaving a pipe early would kill
    # the writer with SIGPIPE, which pipefail takes for a failure.
    elif ! grep -qF 'EXIT STATUS' <<<"$(MANWIDTH=100 man -l "$page" 2>/dev/null | sed 's/.\x08//g')"; then
        fail "man -l $page shows no manual page"
    fi
    # blockhost_run beside the Octave module finds the tree's blockhost itself.
    [ -f mex/blockhost_run.m ] || fail "mex/blockhost_run.m is missing"
    if command -v octave-cli >/dev/null && [ -f mex/blockhost_run.m ]; then
        env -u LD_LIBRARY_PATH -u BLOCKHOST octave-cli --norc --no-history --quiet --eval \
            "addpath('mex'); s = blockhost_run('mex/Zavik_sf.mexa64', 'input', 'step', 'stop', 2); \
             assert(numel(s.y), 2001); assert(max(s.y), 14.4, 0.05);" >/dev/null 2>&1 ||
            fail "blockhost_run from the unpacked tree failed"
    fi
    ;;
esac

strip_cr() { sed 's/\r$//'; }
[ "$(env -u LD_LIBRARY_PATH "${blockhost[@]}" --version | strip_cr)" = "blockhost $version" ] ||
    fail "--version does not print blockhost $version"
env -u LD_LIBRARY_PATH "${blockhost[@]}" sizes "$module" | strip_cr >sizes.txt ||
    fail "sizes failed"
"$linux_blockhost" sizes "$linux_module" | cmp -s - sizes.txt || fail "sizes differs from the build tree's"
# The manual's first run, as on a bare machine: the page needs no gnuplot.
env -u LD_LIBRARY_PATH "${blockhost[@]}" run "$module" --input step --stop 2 --output step.csv \
    --plot step.html >/dev/null 2>&1 || fail "the main job failed"
"$linux_blockhost" run "$linux_module" --input step --stop 2 --output "$scratch/expected.csv" 2>/dev/null
cmp -s step.csv "$scratch/expected.csv" || fail "step.csv differs from the build tree's run"
[ "$(tail -n 1 step.html 2>/dev/null)" = "</html>" ] || fail "the first run wrote no whole step.html"
exit "$failed"
