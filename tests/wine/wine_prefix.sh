#!/usr/bin/env bash
# The Wine tests' own prefix (WINEPREFIX, under the build tree).
#   wine_prefix.sh init   creates or updates it, so that no test pays for that
#                         or sees Wine's messages about it
#   wine_prefix.sh stop   ends the prefix's wineserver once the tests are done
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the tests prefix}"
case "${1:-}" in
init)
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot --init
    wineserver --wait
    ;;
stop)
    wineserver --kill 2>/dev/null || true
    ;;
*)
    echo "usage: wine_prefix.sh init|stop" >&2
    exit 2
    ;;
esac
