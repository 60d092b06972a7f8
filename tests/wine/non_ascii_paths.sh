#!/usr/bin/env bash
# blockhost.exe unpacked in a folder whose name lies outside the ANSI code page
# (雪), given an output named so too: it loads its module from there, writes
# the CSV the Linux build writes, byte for byte, and runs the battery, whose
# children it starts again from there with the same names.
#   non_ascii_paths.sh TREE MODULE LINUX_BLOCKHOST LINUX_MODULE WORK
# TREE is the Windows build (blockhost.exe, libmx.dll, libmex.dll, MODULE);
# WINE names the wine program.
set -euo pipefail
tree=$1 module=$2 linux_blockhost=$3 linux_module=$4 work=$5
folder="$work/雪 ünï"
rm -rf "$folder"
mkdir -p "$folder"
cp "$tree/blockhost.exe" "$tree/libmx.dll" "$tree/libmex.dll" "$tree/$module" "$folder/"
"$linux_blockhost" run "$linux_module" --input step:1,0 --stop 2 --quiet --output "$work/linux.csv"
(cd "$folder" && "$WINE" ./blockhost.exe run "$module" --input step:1,0 --stop 2 --quiet \
    --output "b雪.csv")
cmp "$work/linux.csv" "$folder/b雪.csv"
"$WINE" "$folder/blockhost.exe" check "$folder/$module" --only exports 'flag.10*' \
    > "$work/check.txt"
tr -d '\r' < "$work/check.txt" | tail -n 1 | grep -qx "12 passed, 0 failed, 0 skipped" || {
    cat "$work/check.txt" >&2
    exit 1
}
echo "the module loaded, b雪.csv written and checked from $folder"
