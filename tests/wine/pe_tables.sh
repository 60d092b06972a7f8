#!/usr/bin/env bash
# Checks a Windows DLL's headers and tables, as objdump -p prints them.
#
#   pe_tables.sh OBJDUMP FILE BITS [--name FILE_NAME] --exports NAME...
#                --imports DLL NAME... [--imports ...] --system DLL...
#
# FILE must be a DLL, PE32 for i386 when BITS is 32 or PE32+ for x86-64 when
# BITS is 64, whose export directory is named FILE_NAME (when given), whose
# export table holds exactly the --exports names, and whose import table names
# only the --imports DLLs (from each exactly the names listed after it) and the
# --system DLLs.
set -uo pipefail

objdump=$1
file=$2
bits=$3
shift 3
name=""
exports=()
declare -A allowed_calls=()
system=()
mode=""
current=""
while [ $# -gt 0 ]; do
    case "$1" in
    --name) mode=name ;;
    --exports) mode=exports ;;
    --imports) mode=imports-dll ;;
    --system) mode=system ;;
    *)
        case "$mode" in
        name) name=$1; mode="" ;;
        exports) exports+=("$1") ;;
        imports-dll) current=${1,,}; allowed_calls[$current]=""; mode=imports ;;
        imports) allowed_calls[$current]+="$1"$'\n' ;;
        system) system+=("${1,,}") ;;
        *) echo "pe_tables.sh: $1 outside an option" >&2; exit 2 ;;
        esac
        ;;
    esac
    shift
done

dump=$("$objdump" -p "$file") || exit 1
failed=0
fail() {
    echo "$file: $*"
    failed=1
}

case "$bits" in
32) format=pei-i386 magic=$'^Magic\t\t\t010b\t(PE32)$' kind=PE32 ;;
64) format=pei-x86-64 magic=$'^Magic\t\t\t020b\t(PE32+)$' kind=PE32+ ;;
*) echo "pe_tables.sh: BITS must be 32 or 64, not $bits" >&2; exit 2 ;;
esac
grep -q "file format $format\$" <<<"$dump" || fail "not a $format file"
grep -q "$magic" <<<"$dump" || fail "not $kind"
awk '/^Characteristics/ { inside = 1; next } inside && !/^\t/ { exit } inside' <<<"$dump" |
    grep -qx $'\tDLL' || fail "not a DLL"

# The export directory's name, which a loader reports and a linker's definition
# file sets: "Name <rva> FILE_NAME" under "The Export Tables".
if [ -n "$name" ]; then
    actual_name=$(awk '/^The Export Tables/ { inside = 1; next }
        inside && /^Name[ \t]/ { print $NF; exit }' <<<"$dump")
    [ "$actual_name" = "$name" ] || fail "export directory named '$actual_name', expected '$name'"
fi

# [Ordinal/Name Pointer] Table: one "[ i] name" line per export.
actual_exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
    inside && NF == 0 { exit } inside { print $NF }' <<<"$dump" | sort)
expected_exports=$(printf '%s\n' "${exports[@]}" | sort)
if [ "$actual_exports" != "$expected_exports" ]; then
    fail "exports"$'\n'"$actual_exports"$'\n'"expected"$'\n'"$expected_exports"
fi

# Import tables: "DLL Name: X", a column header, then one line per call, whose
# last field is the call's name.
imports=$(awk '/^\tDLL Name: / { dll = tolower($3); print dll "\t"; next }
    dll != "" && /^\tvma:/ { next }
    dll != "" && NF == 0 { dll = ""; next }
    dll != "" { print dll "\t" $NF }' <<<"$dump")
if [ -z "$imports" ]; then
    fail "no import table"
fi
for dll in $(cut -f1 <<<"$imports" | sort -u); do
    calls=$(awk -F'\t' -v dll="$dll" '$1 == dll && $2 != "" { print $2 }' <<<"$imports" | sort)
    if [ -n "${allowed_calls[$dll]+set}" ]; then
        expected=$(printf '%s' "${allowed_calls[$dll]}" | sort)
        if [ "$calls" != "$expected" ]; then
            fail "imports from $dll"$'\n'"$calls"$'\n'"expected"$'\n'"$expected"
        fi
    elif ! grep -qxF "$dll" <<<"$(printf '%s\n' "${system[@]}")"; then
        fail "imports from $dll, which is neither a host library nor a system DLL"
    fi
done
for dll in "${!allowed_calls[@]}"; do
    cut -f1 <<<"$imports" | grep -qxF "$dll" || fail "imports nothing from $dll"
done
exit "$failed"
