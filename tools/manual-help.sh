#!/usr/bin/env bash
# The user's manual holds blockhost's help texts as its reference part, each
# between two marks:
#
#   <!-- help run -->
#   ```text
#   (the output of `blockhost help run`, 80 columns wide)
#   ```
#   <!-- end help run -->
#
# The help texts in host/cli/ are the source. This puts each one in its place
# in the manual; with --check it changes nothing and fails, showing the
# difference, when the manual's copy is not blockhost's (ctest
# manual_holds_the_help runs it so).
#
#   tools/manual-help.sh [--check] BLOCKHOST [MANUAL]     (MANUAL: docs/manual.md)
set -euo pipefail
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
[ $# -ge 1 ] || { echo "usage: $0 [--check] BLOCKHOST [MANUAL]" >&2; exit 2; }
blockhost=$1
manual=${2:-$(dirname "$0")/../docs/manual.md}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every mark's command, in the manual's order.
mapfile -t commands < <(sed -n 's/^<!-- help \([a-z]*\) *-->$/\1/p' "$manual")
[ ${#commands[@]} -gt 0 ] || { echo "$manual: no '<!-- help COMMAND -->' marks" >&2; exit 2; }
# Each command blockhost help lists needs a place in the manual (help's own is
# the top mark's).
missing=()
for listed in $(sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p' <<<"$(COLUMNS=80 "$blockhost" help)"); do
    [[ $listed == help || " ${commands[*]} " == *" $listed "* ]] || missing+=("$listed")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "$manual has no '<!-- help COMMAND -->' mark for: ${missing[*]}; add one, with" \
        "'<!-- end help COMMAND -->' below it, where the command is described"
    exit 1
fi
for command in "${commands[@]}"; do
    name=${command:-top}
    COLUMNS=80 "$blockhost" help $command >"$work/$name.txt" ||
        { echo "$0: blockhost help $command failed" >&2; exit 2; }
done

# The manual with each block between its marks replaced by blockhost's help.
awk -v work="$work" '
    /^<!-- help [a-z]* *-->$/ {
        print
        name = $3 == "-->" ? "top" : $3
        print "```text"
        file = work "/" name ".txt"
        while ((getline line < file) > 0) print line
        close(file)
        print "```"
        skipping = 1
        next
    }
    /^<!-- end help [a-z]* *-->$/ { skipping = 0 }
    !skipping { print }
    END { if (skipping) { print "an unclosed <!-- help " name " --> mark" > "/dev/stderr"; exit 1 } }
' "$manual" >"$work/manual.md" || { echo "$manual: a help mark has no end mark" >&2; exit 2; }

if [ "$check" = 1 ]; then
    if ! diff -u "$manual" "$work/manual.md" >"$work/diff"; then
        echo "$manual does not hold blockhost's help as it stands; the difference:"
        cat "$work/diff"
        echo "Run tools/manual-help.sh BLOCKHOST (build/blockhost) to put the help in the manual."
        exit 1
    fi
    exit 0
fi
cat "$work/manual.md" >"$manual"
