#!/usr/bin/env bash
# blockhost.exe under Wine writes --output beside its target and renames it
# into place: a run the block refuses to start leaves an existing file as it
# was, a run that completes replaces it, and neither leaves a temporary file.
#   run_keeps_files.sh BLOCKHOST_EXE MODULE TARGET      (WINE: the wine program)
# Says what it found when a step fails, so a failure on a loaded machine can
# be told from the next one.
set -uo pipefail
exe=$1 module=$2 target=$3
fail() {
    echo "run_keeps_files: $1; the folder holds: $(ls -d "$target"* 2>&1 | tr '\n' ' ')"
    exit 1
}
rm -f "$target"*
echo kept >"$target"
"$WINE" "$exe" run "$module" --step 0.002 --output "$target" >/dev/null 2>"$target.err"
status=$?
[ "$status" = 1 ] || fail "the refused run ended with $status, not 1: $(tr -d '\r' <"$target.err")"
[ "$(cat "$target")" = kept ] || fail "the refused run changed $target"
rm -f "$target.err"
"$WINE" "$exe" run "$module" --quiet --stop 0.002 --output "$target" >/dev/null 2>"$target.err"
status=$?
[ "$status" = 0 ] || fail "the run ended with $status, not 0: $(tr -d '\r' <"$target.err")"
rm -f "$target.err"
[ "$(head -n 1 "$target")" = time,u,y,x0,x1 ] || fail "the run did not replace $target"
[ "$(ls -d "$target"*)" = "$target" ] || fail "a temporary file is left beside $target"
