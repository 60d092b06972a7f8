#!/usr/bin/env bash
# Runs a Linux command and its Windows counterpart under Wine in the current
# folder, and fails unless both end with the same exit status, print the same
# standard output and standard error, and write byte-identical files.
#
#   same_as_linux.sh [--status N] [--expect FILE] [--files LINUX WINDOWS]...
#                    -- LINUX_COMMAND... -- WINDOWS_COMMAND...
#
# --status N      both must end with status N
# --expect FILE   the Linux standard output must be FILE's text
# --files A B     the Linux command writes A, the Windows one B; A and B must be
#                 identical byte for byte
#
# Printed text is compared as text: a Windows program ends its lines with CR LF
# on standard output and error, and those CRs are dropped before comparing.
# Written files are compared as they are. The Windows command runs under $WINE
# (default wine) with the caller's WINEPREFIX and WINEDEBUG.
set -uo pipefail

status=""
expect=""
linux_files=()
windows_files=()
while [ $# -gt 0 ]; do
    case "$1" in
    --status) status=$2; shift 2 ;;
    --expect) expect=$2; shift 2 ;;
    --files) linux_files+=("$2"); windows_files+=("$3"); shift 3 ;;
    --) shift; break ;;
    *) echo "same_as_linux.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
linux_command=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    linux_command+=("$1")
    shift
done
if [ $# -lt 2 ] || [ ${#linux_command[@]} -eq 0 ]; then
    echo "usage: same_as_linux.sh [options] -- LINUX_COMMAND... -- WINDOWS_COMMAND..." >&2
    exit 2
fi
shift
windows_command=("$@")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Files left by an earlier run would prove nothing.
rm -f "${linux_files[@]}" "${windows_files[@]}"

"${linux_command[@]}" >"$scratch/linux.out" 2>"$scratch/linux.err"
linux_status=$?
"${WINE:-wine}" "${windows_command[@]}" >"$scratch/windows.crlf.out" 2>"$scratch/windows.crlf.err"
windows_status=$?
for stream in out err; do
    sed 's/\r$//' "$scratch/windows.crlf.$stream" >"$scratch/windows.$stream"
done

failed=0
if [ "$linux_status" != "$windows_status" ]; then
    echo "exit status: $linux_status on Linux, $windows_status on Windows"
    failed=1
fi
if [ -n "$status" ] && [ "$linux_status" != "$status" ]; then
    echo "exit status: $linux_status on Linux, expected $status"
    failed=1
fi
for stream in out err; do
    if ! diff -u --label "Linux std$stream" --label "Windows std$stream" \
        "$scratch/linux.$stream" "$scratch/windows.$stream"; then
        failed=1
    fi
done
if [ -n "$expect" ] && ! diff -u --label "expected" --label "Linux stdout" \
    "$expect" "$scratch/linux.out"; then
    failed=1
fi
for i in "${!linux_files[@]}"; do
    linux_file=${linux_files[$i]}
    windows_file=${windows_files[$i]}
    if [ ! -f "$linux_file" ] || [ ! -f "$windows_file" ]; then
        echo "missing output: $linux_file or $windows_file was not written"
        failed=1
    elif ! cmp "$linux_file" "$windows_file"; then
        diff "$linux_file" "$windows_file" | head -n 20
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "--- Linux stderr:"
    cat "$scratch/linux.err"
    echo "--- Windows stderr:"
    cat "$scratch/windows.err"
fi
exit "$failed"
