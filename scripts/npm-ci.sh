#!/usr/bin/env bash
# The page's packages, exactly as the lockfile says, installed once per clone:
# set-up and every build folder call this. The lock on ui/ keeps two installs
# (or an install and a page build) from running there at once.
set -euo pipefail
ui=$(cd "$(dirname "$0")/../ui" && pwd)
exec 9<"$ui"
flock 9
# npm ci rewrites node_modules/.package-lock.json, so it tells whether the
# installed packages are older than the lockfile.
installed=$ui/node_modules/.package-lock.json
if [[ -f $installed && $installed -nt $ui/package-lock.json ]]; then
  exit 0
fi
echo "npm ci in ui/"
cd "$ui"
npm ci --no-audit --no-fund
