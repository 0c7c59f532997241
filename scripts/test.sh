#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build (C++ unit tests, the
# page's tests, system tests under Xvfb), the supervision tests under
# ThreadSanitizer, every C++ unit test under AddressSanitizer, the fuzz targets,
# and the Windows build under Wine; and the style checks: clang-format,
# clang-tidy and the page's ESLint. Warnings of our own code are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
strict=-DFW_WARNINGS_AS_ERRORS=ON
# As many jobs as the cores this script may use (nproc follows taskset).
jobs=$(nproc)
started=$SECONDS
part() { echo "test.sh: $1 done after $((SECONDS - started)) s"; started=$SECONDS; }

scripts/check-style.sh format
scripts/check-style.sh lint
part style

cmake --preset default $strict
cmake --build --preset default -j "$jobs"
scripts/check-style.sh tidy build
ctest --preset default -j "$jobs"
part default

cmake --preset tsan $strict
# Only what the supervision tests need: the rest of the build has no threads of its own.
cmake --build --preset tsan --target shell_tests framework_posix_tests dev-agent -j "$jobs"
ctest --preset tsan -j "$jobs"
part tsan

# Sanitizers and fuzzing (clang): every C++ unit test under ASan + UBSan with
# leak checking, then each fuzz target for 30 s from its committed corpus.
cmake --preset asan $strict
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
part asan
cmake --preset fuzz $strict
cmake --build --preset fuzz -j "$jobs"
for target in serve bridge port-line html; do
  found=$(mktemp -d)
  build-fuzz/bin/fuzz-$target -max_total_time=30 -dict=tests/fuzz/$target.dict \
    -artifact_prefix="$found/" "$found" tests/fuzz/corpus/$target 2>"$found.log" ||
    { tail -n 40 "$found.log"; echo "fuzz-$target failed: its input is in $found" >&2; exit 1; }
  rm -rf "$found" "$found.log"
done
part fuzz

if grep -q '"name": "windows"' CMakePresets.json; then
  cmake --preset windows $strict
  cmake --build --preset windows -j "$jobs"
  scripts/check-style.sh tidy-windows build-windows
  ctest --preset windows -j "$jobs"
  part windows
fi
