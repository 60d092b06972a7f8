#!/usr/bin/env bash
# blockhost's manual page renders with man -l within 80 columns, without a
# warning from the formatter, and holds every command's help, the examples and
# the exit statuses.
#
#   manual_page.sh PAGE BLOCKHOST
set -euo pipefail
page=$1 blockhost=$2
failed=0
fail() {
    echo "$page: $*"
    failed=1
}
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || fail "man warns: $warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | sed 's/.\x08//g')
wide=$(awk 'length > 80 {print FNR ": " $0}' <<<"$text")
[ -z "$wide" ] || fail "lines wider than 80 columns at MANWIDTH=80:
$wide"
# Phrases are looked for however the page wraps them.
text=$(tr -s ' \n' '  ' <<<"$text")
for part in NAME SYNOPSIS COMMANDS 'EXIT STATUS' EXAMPLES 'blockhost run' 'blockhost sizes' \
    'blockhost check' 'blockhost help' 'blockhost info' 'blockhost linearize' \
    'blockhost bode' '--omega FREQ,...' '--stepinfo' 'PHASE in rad' '--plot-signals NAMES' "printf 'time,u\n0,0"; do
    grep -qF -- "$part" <<<"$text" || fail "holds no '$part'"
done
# Every command blockhost help lists has its section, and every option of it
# is there.
commands=$(sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p' <<<"$("$blockhost" help)")
[ -n "$commands" ] || fail "blockhost help lists no commands"
for command in $commands; do
    grep -qF -- "Usage: blockhost $command " <<<"$text" || fail "holds no section for $command"
    for option in $("$blockhost" help "$command" | grep -oE '^  +--[a-z-]+' | tr -d ' '); do
        grep -qF -- "$option" <<<"$text" || fail "holds no $command option $option"
    done
done
exit "$failed"
