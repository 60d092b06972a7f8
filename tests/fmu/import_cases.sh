#!/usr/bin/env bash
# fmu_import as a user meets it: quiet on success, the FMU's log with --log,
# an existing output kept when the run fails, and one line with status 2 for
# an archive entry outside the unpack folder (written nowhere), a binary's
# name that is no file name, or a stop and step that give no countable steps.
#
#   import_cases.sh FMU_IMPORT FMU DESCRIPTION FMU_PACK
#
# DESCRIPTION is the FMU's model description, for the hostile archives. An
# FMU_IMPORT ending in .exe is a Windows build, run under $WINE (default wine)
# with the caller's WINEPREFIX.
set -uo pipefail
fmu_import=$1 fmu=$2 description=$3 fmu_pack=$4
importer=("$fmu_import")
case "${importer[@]}" in
*.exe) importer=("${WINE:-wine}" "$fmu_import") ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'time,u\n0,1\n' >u.csv
mkdir tmp
export TMPDIR=$work/tmp
failed=0
fail() {
    echo "$*"
    failed=1
}

"${importer[@]}" "$fmu" --input u.csv --stop 0.01 --output out.csv 2>err.txt ||
    fail "a plain run failed: $(cat err.txt)"
[ -s err.txt ] && fail "a plain run wrote to standard error: $(head -n 2 err.txt)"
"${importer[@]}" "$fmu" --input u.csv --stop 0.01 --output out.csv --log 2>err.txt ||
    fail "a run with --log failed"
grep -q 'step from t = 0 by 0.001' err.txt || fail "--log shows no steps: $(head -n 2 err.txt)"

# A run the FMU ends with an error (a step of no whole number of internal
# steps) leaves an existing output file as it was; a run that completes
# replaces it.
echo kept >kept.csv
"${importer[@]}" "$fmu" --input u.csv --stop 0.01 --step 0.0005 --output kept.csv 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "a refused step: status $status, not 1"
[ "$(cat kept.csv)" = kept ] || fail "a failed run changed the output file: $(head -n 2 kept.csv)"
"${importer[@]}" "$fmu" --input u.csv --stop 0.002 --output kept.csv 2>err.txt ||
    fail "a run over an existing output failed: $(cat err.txt)"
[ "$(wc -l <kept.csv)" -eq 4 ] || fail "a completed run did not replace the output file"
[ -z "$(find . -maxdepth 1 -name 'kept.csv~*')" ] || fail "a temporary file was left beside the output"

# Archives with an entry that would land outside the folder.
echo planted >planted.txt
for entry in ../escaped.txt ../../escaped.txt "$work/escaped.txt" a/../../escaped.txt; do
    rm -f hostile.fmu
    "$fmu_pack" hostile.fmu "modelDescription.xml=$description" "$entry=planted.txt" ||
        { fail "fmu_pack could not write the entry $entry"; continue; }
    "${importer[@]}" hostile.fmu --input u.csv --stop 0.01 --output out.csv 2>err.txt
    status=$?
    [ "$status" -eq 2 ] || fail "entry $entry: status $status, not 2"
    [ "$(wc -l <err.txt)" -eq 1 ] && grep -qF "$entry" err.txt ||
        fail "entry $entry: not one line naming it: $(head -n 3 err.txt)"
    if [ -n "$(find "$work" -name escaped.txt)" ]; then
        fail "entry $entry was written: $(find "$work" -name escaped.txt)"
        find "$work" -name escaped.txt -delete
    fi
done

# A description whose binary's name steps out of the binaries' folder.
sed 's/modelIdentifier="[^"]*"/modelIdentifier="..\/..\/..\/escaped"/' "$description" >outside.xml
rm -f hostile.fmu
"$fmu_pack" hostile.fmu modelDescription.xml=outside.xml
"${importer[@]}" hostile.fmu --input u.csv --stop 0.01 --output out.csv 2>err.txt
status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <err.txt)" -eq 1 ] && grep -q 'no file name' err.txt ||
    fail "a binary named ../../../escaped: status $status, $(head -n 2 err.txt)"

# Stops and steps that are no whole, countable number of steps: the same code
# on every platform, so taken natively only (each Wine start is slow).
if [ "${#importer[@]}" -gt 1 ]; then
    exit "$failed"
fi
for options in "--stop inf" "--stop -inf" "--stop nan" "--step 1e-300" "--step inf" \
    "--step nan" "--step 0" "--step -0.001" "--stop 1e300"; do
    # shellcheck disable=SC2086
    "${importer[@]}" "$fmu" --input u.csv $options --output out.csv 2>err.txt
    status=$?
    [ "$status" -eq 2 ] || fail "$options: status $status, not 2"
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "$options: not one line: $(head -n 3 err.txt)"
done
exit "$failed"
