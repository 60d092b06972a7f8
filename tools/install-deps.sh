#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with
# (tools/packages.txt), then the npm packages package-lock.json pins (the
# HTML pages' chart library, embedded into blockhost at build time, and the
# browser tests' driver) into node_modules/. Safe to run again: installed
# packages are kept.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if grep -q ':i386' "$here/packages.txt" && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
# shellcheck disable=SC2046
$sudo apt-get install -y -q --no-install-recommends $(grep -v '^#' "$here/packages.txt")
# Debian's own nodejs comes without npm, which is a package of its own there
# (the nodejs of other sources carries it, and refuses Debian's npm beside it).
if ! command -v npm >/dev/null; then
  $sudo apt-get install -y -q --no-install-recommends npm
fi
# npm ci installs exactly what the lock file names; no install scripts run.
(cd "$here/.." && npm ci --ignore-scripts --no-audit --no-fund)
