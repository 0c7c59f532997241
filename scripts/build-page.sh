#!/usr/bin/env bash
# Builds the page into ui/dist, unless ui/dist was built from these very
# sources: every build folder asks for the page (each preset, and the Windows
# preset's host tools), and a clone has one ui/dist. The lock on ui/ is the one
# scripts/npm-ci.sh and the asset embedder hold.
set -euo pipefail
ui=$(cd "$(dirname "$0")/../ui" && pwd)
exec 9<"$ui"
flock 9
cd "$ui"
sources=$(find src astro.config.mjs tsconfig.json package.json package-lock.json -type f -print0 |
  LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum)
# Kept in node_modules: a new install builds the page anew.
record=node_modules/.page-sources.sha256
if [[ -f dist/index.html && -f $record && $(<"$record") == "$sources" ]]; then
  echo "ui/dist is up to date"
  exit 0
fi
rm -f "$record"
ASTRO_TELEMETRY_DISABLED=1 npm run build
echo "$sources" >"$record"
