#!/usr/bin/env bash
# The HTML pages from the Windows build under Wine, as a bare Windows runs it
# (no gnuplot on PATH): run --plot x.html writes the Linux build's page byte
# for byte, bode --plot x.html and report write whole pages with status 0, and
# a picture is refused in one line that names the page.
#   html_pages.sh BLOCKHOST_EXE MODULE LINUX_BLOCKHOST LINUX_MODULE WORK
# WINE names the wine program.
set -euo pipefail
exe=$1 module=$2 linux_blockhost=$3 linux_module=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
cd "$work"
run_args=(--input step:1,0 --stop 2 --quiet)
"$linux_blockhost" run "$linux_module" "${run_args[@]}" --plot linux.html
"$WINE" "$exe" run "$module" "${run_args[@]}" --plot run.html
cmp linux.html run.html
"$WINE" "$exe" bode "$module" --plot bode.html 2> bode.err
"$WINE" "$exe" report "$module" --output report.html
for page in bode.html report.html; do
    head -n 1 "$page" | grep -qx '<!DOCTYPE html>' || { echo "$page: no HTML page" >&2; exit 1; }
    tail -n 1 "$page" | grep -qx '</html>' || { echo "$page: cut short" >&2; exit 1; }
done
# Every part, each made in a child the program starts again.
for part in '"What the block declares"' '"numContStates"' '"id":"step-outputs"' \
    '"id":"bode-magnitude"' '"id":"poles-zeros"' '"Linear model"'; do
    grep -qF "$part" report.html || { echo "report.html: no $part" >&2; exit 1; }
done
grep -q 'passed, 0 failed, 0 skipped' report.html || { echo "report: the battery failed" >&2; exit 1; }
# gnuplot is not on the Wine program's PATH.
if WINEPATH='C:\nowhere' "$WINE" "$exe" run "$module" "${run_args[@]}" --plot p.svg 2> svg.err; then
    echo "an SVG without gnuplot was not refused" >&2
    exit 1
fi
tr -d '\r' < svg.err | grep -q "not found on PATH; --plot p.html draws an HTML page without it, or install gnuplot for Windows" || {
    cat svg.err >&2
    exit 1
}
echo "run.html as on Linux; bode.html and report.html written; p.svg refused"
