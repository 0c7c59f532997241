#!/usr/bin/env bash
# The page's packages, exactly as the lockfile says, installed once per clone:
# set-up and every build folder call this. The lock on ui/ keeps two installs
# (or an install and a page build) from running there at once.
#   scripts/npm-ci.sh [STAMP]    STAMP is touched after an install, or when it
#                                is missing
set -euo pipefail
stamp=${1:-}
ui=$(cd "$(dirname "$0")/../ui" && pwd)
exec 9<"$ui"
flock 9
# npm ci rewrites node_modules/.package-lock.json, so it tells whether the
# installed packages are older than the lockfile.
installed=$ui/node_modules/.package-lock.json
if [[ ! -f $installed || $ui/package-lock.json -nt $installed ]]; then
  echo "npm ci in ui/"
  (cd "$ui" && npm ci --no-audit --no-fund)
  [[ -z $stamp ]] || touch "$stamp"
fi
[[ -z $stamp || -f $stamp ]] || touch "$stamp"
