#!/usr/bin/env bash
# Builds the shell and starts it with the stand-in agent. Without a display it
# starts Xvfb, a window manager and a tray host, and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
# Only what the shell needs: itself (its page and web-process extension come
# with it) and the stand-in agent.
cmake --build --preset default --target orvel-agent-shell dev-agent

shell=build/bin/orvel-agent-shell
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
  pids+=($!)
  screenshot=build/screenshots/shell.png
  mkdir -p "$(dirname "$screenshot")"
  (
    for _ in $(seq 100); do xdotool search --name '^Orvel Agent$' >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 6
    import -window root "$screenshot" && echo "run: screenshot saved to $PWD/$screenshot"
  ) &
  pids+=($!)
  echo "run: no display, started Xvfb on $DISPLAY with openbox and trayer (Ctrl-C ends)"
  exec_cmd=(dbus-run-session -- "$shell")
else
  exec_cmd=("$shell")
fi

"${exec_cmd[@]}"
