#!/usr/bin/env bash
# Fails on a formatting difference, a clang-tidy warning or a lint error in the
# page. Needs the builds whose compile commands it reads:
#   scripts/check-style.sh format          clang-format, every tracked C++ file, and
#                                          Prettier over the page and its benchmarks
#                                          (.prettierrc.json over .editorconfig)
#   scripts/check-style.sh fix             rewrites both in place
#   scripts/check-style.sh tidy build      clang-tidy over a host build's sources
#   scripts/check-style.sh tidy-windows build-windows
#                                          clang-tidy over the Windows-only sources
#   scripts/check-style.sh lint            ESLint over the page
set -euo pipefail
cd "$(dirname "$0")/.."
ours="$PWD/(framework|shell|tools|tests|bench)/"
prettier=ui/node_modules/.bin/prettier

case "${1:-}" in
  format)
    git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
    "$prettier" --check --log-level warn ui bench/ui
    ;;
  fix)
    git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format -i
    "$prettier" --write --log-level warn ui bench/ui
    ;;
  tidy)
    run-clang-tidy-22 -quiet -p "${2:-build}" -j "$(nproc)" "$ours" >"${2:-build}/clang-tidy.log" 2>&1 ||
      { grep -E "warning:|error:" -A3 "${2:-build}/clang-tidy.log" | head -n 200; exit 1; }
    ;;
  tidy-windows)
    # clang reads the mingw-w64 compile commands with gcc's own C++ headers.
    gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
    args=(-extra-arg=--target=x86_64-w64-mingw32 -extra-arg=-nostdinc++)
    for dir in "$gcc_dir/include/c++" "$gcc_dir/include/c++/x86_64-w64-mingw32" \
               "$gcc_dir/include/c++/backward" /usr/x86_64-w64-mingw32/include; do
      args+=("-extra-arg=-isystem$dir")
    done
    run-clang-tidy-22 -quiet -p "${2:-build-windows}" -j "$(nproc)" "${args[@]}" "$PWD/(framework|shell|tests|bench|tools)/.*win32.*" \
      >"${2:-build-windows}/clang-tidy.log" 2>&1 ||
      { grep -E "warning:|error:" -A3 "${2:-build-windows}/clang-tidy.log" | head -n 200; exit 1; }
    ;;
  lint)
    (cd ui && npm run --silent lint)
    ;;
  *)
    echo "usage: $0 format | fix | tidy [build] | tidy-windows [build-windows] | lint" >&2
    exit 2
    ;;
esac
