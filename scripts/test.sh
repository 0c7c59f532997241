#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build (C++ unit tests, the
# page's tests, system tests under Xvfb), the supervision tests under
# ThreadSanitizer, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default
cmake --build --preset default
ctest --preset default

cmake --preset tsan
# Only what the supervision tests need: the rest of the build has no threads of its own.
cmake --build --preset tsan --target shell_tests dev-agent
ctest --preset tsan

if grep -q '"name": "windows"' CMakePresets.json; then
  cmake --preset windows
  cmake --build --preset windows
  ctest --preset windows
fi
