#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test the
# shell. Does nothing when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential dpkg-dev cmake ninja-build pkg-config clang libclang-rt-14-dev
  # Debian 12's newest clang-tidy: it skips what it would not report from the
  # system's headers, which makes it about three times as fast as the default 14.
  clang-tidy-22
  libgtk-3-dev libx11-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev libssl-dev libcpp-httplib-dev libpng-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm
  xvfb xauth dbus dbus-x11 openbox trayer xdotool wmctrl x11-utils imagemagick icoutils xdg-utils
  fonts-dejavu-core chromium python3 python3-pytest python3-gi gir1.2-gtk-3.0
  g++-mingw-w64-x86-64-posix wine64 python3-pefile
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node may come from elsewhere than Debian (the machine image ships it).
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=(); [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Windows build compiles Brotli's decoder from Debian's source package:
# Debian ships no mingw-w64 build of it.
if ! compgen -G "/usr/src/brotli-*/c/dec/decode.c" >/dev/null; then
  echo "setup: fetching Debian's brotli source package into /usr/src"
  sudo_cmd=(); [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
  if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The main archive's stanza only: the security archive serves no sources here.
    sed -n '1,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  (cd /usr/src && "${sudo_cmd[@]}" apt-get source -qq brotli >/dev/null)
fi

# The page's tools need Node 20.19 or newer; Debian 12's own nodejs is 18.
node_ok() {
  command -v node >/dev/null &&
    node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a==20&&b>=19)?0:1)'
}
if ! node_ok; then
  echo "setup: Node $(node --version 2>/dev/null || echo none) is too old for the page's tools; install Node 20.19 or newer" >&2
  exit 1
fi

# The page's packages, exactly as the lockfile says (the build then finds them
# there and does not install them again).
if [[ -f ui/package-lock.json ]]; then
  scripts/npm-ci.sh
fi
