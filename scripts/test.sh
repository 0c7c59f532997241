#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build (C++ unit tests, the
# page's tests, system tests under Xvfb), the supervision tests under
# ThreadSanitizer, every C++ unit test under AddressSanitizer, the fuzz targets,
# and the Windows build under Wine; and the style checks: clang-format,
# clang-tidy and the page's ESLint. Warnings of our own code are errors here.
#
# Once the default build is done, the other builds and clang-tidy run in the
# background at the lowest priority while the tests run: the tests spend much
# of their time waiting (timers, windows, browsers, Wine), and the builds take
# that time without slowing the tests down. Each test stage waits for the
# build it needs. Their output goes to build-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
strict=-DFW_WARNINGS_AS_ERRORS=ON
# As many jobs as the cores this script may use (nproc follows taskset).
jobs=$(nproc)
began=$SECONDS
say() { echo "test.sh: $* after $((SECONDS - began)) s"; }

scripts/check-style.sh format
scripts/check-style.sh lint
say "style done"

cmake --preset default $strict
cmake --build --preset default -j "$jobs"
say "default build done"

logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"

# One background step: its output in build-logs/NAME.log, then a mark.
step() {
  local name=$1
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    touch "$logs/$name.done"
    say "$name done"
  else
    touch "$logs/$name.failed"
    say "$name FAILED"
    exit 1
  fi
}

builds() {
  step tsan-build bash -c "cmake --preset tsan $strict &&
    cmake --build --preset tsan --target shell_tests framework_posix_tests dev-agent -j $jobs"
  # Only the test programs: the sanitizers are for what the tests run.
  step asan-build bash -c "cmake --preset asan $strict && cmake --build --preset asan --target unit_tests -j $jobs"
  step fuzz-build bash -c "cmake --preset fuzz $strict && cmake --build --preset fuzz --target fuzz -j $jobs"
  step windows-build bash -c "cmake --preset windows $strict && cmake --build --preset windows -j $jobs"
  step tidy-windows scripts/check-style.sh tidy-windows build-windows
}

# Job control gives each background chain a process group of its own, so
# that its priority can be set as one and it ends with this script.
set -m
builds &
build_chain=$!
step tidy scripts/check-style.sh tidy build &
tidy_chain=$!
set +m
builders=("$build_chain" "$tidy_chain")
trap 'for group in "${builders[@]}"; do kill -- -"$group" 2>/dev/null || true; done' EXIT
renice -n 19 -g "${builders[@]}" >/dev/null 2>&1 || true
# The priority of the chain the tests wait for; clang-tidy, which nothing
# waits for until the end, keeps the lowest.
priority() { renice -n "$1" -g "$build_chain" >/dev/null 2>&1 || true; }

building() {
  local group
  for group in "${builders[@]}"; do kill -0 "$group" 2>/dev/null && return 0; done
  return 1
}

# Waits for a background step; a failed one fails the run. Meanwhile nothing
# else runs here, so the builds get their usual priority back where this user
# may raise it (root may).
await() {
  local name=$1
  priority 0
  until [[ -e $logs/$name.done ]]; do
    if compgen -G "$logs/*.failed" >/dev/null || ! building; then
      [[ -e $logs/$name.done ]] && break
      for log in "$logs"/*.log; do
        [[ -e ${log%.log}.failed ]] && { echo "== $log"; tail -n 60 "$log"; }
      done
      echo "test.sh: a background step failed or $name did not finish" >&2
      exit 1
    fi
    sleep 1
  done
  priority 19
}

ctest --preset default -j "$jobs"
say "default tests done"

await tsan-build
ctest --preset tsan -j "$jobs"
say "tsan tests done"

await asan-build
ctest --preset asan -j "$jobs"
say "asan tests done"

# Each fuzz target for 30 s from its committed corpus, as many at once as
# there are cores.
await fuzz-build
fuzz() {
  local found
  found=$(mktemp -d)
  build-fuzz/bin/fuzz-$1 -max_total_time=30 -dict=tests/fuzz/$1.dict \
    -artifact_prefix="$found/" "$found" tests/fuzz/corpus/$1 2>"$found.log" ||
    { tail -n 40 "$found.log"; echo "fuzz-$1 failed: its input is in $found" >&2; return 1; }
  rm -rf "$found" "$found.log"
}
running=()
for target in serve bridge port-line html; do
  if ((${#running[@]} >= jobs)); then
    wait "${running[0]}"
    running=("${running[@]:1}")
  fi
  fuzz "$target" &
  running+=($!)
done
for pid in "${running[@]}"; do wait "$pid"; done
say "fuzzing done"

if grep -q '"name": "windows"' CMakePresets.json; then
  await windows-build
  # Wine now and then fails to start a program at all (seen: a test with no
  # output, failed after 0.1 s): a failed test runs once more, and a test
  # that fails twice fails the run.
  ctest --preset windows -j "$jobs" --repeat until-pass:2
  say "windows tests done"
fi

renice -n 0 -g "$tidy_chain" >/dev/null 2>&1 || true
await tidy
await tidy-windows
for group in "${builders[@]}"; do wait "$group"; done
say "all done"
