#!/bin/sh
# blockhost.exe check under Wine on the Windows build of the fault wrapper
# (tests/blocks/fault_wrapper.cpp): for each fault in flag 103's call, the
# battery finishes with status 1, check flag.103 fails naming the cause, and
# every other check passes.
#   check_survives_faults.sh BLOCKHOST_EXE FAULT_MODULE      (WINE: the wine program)
set -u
exe=$1
module=$2
out=$(mktemp)
trap 'rm -f "$out" "$out.crlf"' EXIT
failed=0
# The time limit leaves the checks that pass enough time on a loaded machine,
# where a Windows child process under Wine can take seconds to start; the hang
# is the one that meets it.
while IFS='|' read -r kind cause; do
  FAULT_FLAG=103 FAULT_KIND=$kind "$WINE" "$exe" check "$module" --timeout 10 --only 'flag.10*' \
    >"$out.crlf" 2>/dev/null
  status=$?
  tr -d '\r' <"$out.crlf" >"$out"
  if [ "$status" != 1 ] || ! grep -q "^FAIL  flag.103 " "$out" || ! grep -qF "$cause" "$out" ||
     [ "$(tail -n 1 "$out")" != "10 passed, 1 failed, 0 skipped" ]; then
    echo "FAULT_KIND=$kind: status $status, expected 1 and \"$cause\":"
    cat "$out"
    failed=1
  fi
done <<'FAULTS'
segfault|an access violation (0xC0000005)
hang|timed out after 10 s
exit0|exit(0) before a result
abort|exit(3) before a result (abort)
stack-overflow|a stack overflow (0xC00000FD)
round-up|flag 103 changed the floating-point environment: the rounding mode
flush-to-zero|flag 103 changed the floating-point environment: flush-to-zero set
FAULTS
exit $failed
