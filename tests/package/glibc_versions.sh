#!/usr/bin/env bash
# Every ELF binary the Linux release archive ships, the FMUs' Linux binaries
# included, asks glibc for no symbol version above 2.28 (Debian 10, Ubuntu
# 20.04, RHEL 8), as objdump lists their dynamic symbols.
#
#   glibc_versions.sh CPACK_CONFIG ARCHIVE_NAME
set -euo pipefail

config=$1 archive=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$config" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$scratch/packages/$archive")
cd "$scratch/unpacked"
for fmu in */fmu/*.fmu; do
    mkdir -p "$scratch/fmu/$(basename "$fmu")"
    (cd "$scratch/fmu/$(basename "$fmu")" && cmake -E tar xf "$scratch/unpacked/$fmu")
done

failed=0 count=0
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    count=$((count + 1))
    newest=$(objdump -T "$file" | grep -o 'GLIBC_[0-9][0-9.]*' | sort -uV | tail -n 1)
    too_new=$(objdump -T "$file" | grep -oE '\(?GLIBC_[0-9][0-9.]*\)? +[^ ]+$' |
        awk '{v = $1; gsub(/[()]|GLIBC_/, "", v); split(v, p, "."); if (p[1] > 2 || (p[1] == 2 && p[2] > 28)) print $2 "@GLIBC_" v}' |
        sort -u | tr '\n' ' ')
    name=${file#"$scratch"/}
    if [ -n "$too_new" ]; then
        echo "$name needs glibc $newest: $too_new"
        failed=1
    fi
done < <(find "$scratch/unpacked" "$scratch/fmu" -type f -print0)
if [ "$count" -lt 7 ]; then
    echo "only $count ELF binaries found in $archive and its FMUs"
    exit 1
fi
[ "$failed" -eq 0 ] && echo "$count binaries, none above GLIBC_2.28"
exit "$failed"
