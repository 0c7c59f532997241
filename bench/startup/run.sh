#!/usr/bin/env bash
# Exec to the page's load event and resident memory, for the bare window and
# for the shell with the stand-in agent (whose first status request follows
# the page's load by one poll of get_port). Needs a build in build/.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build/bin
display=:$((150 + RANDOM % 50))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

for i in 1 2 3; do dbus-run-session -- "$bin/bare-window"; done

log=$(mktemp)
for i in 1 2 3; do
  : >"$log"
  start=$(date +%s%N)
  DEV_AGENT_REQUEST_LOG=$log dbus-run-session -- "$bin/orvel-agent-shell" 2>/dev/null &
  session=$!
  until grep -q "/api/status" "$log" 2>/dev/null; do sleep 0.01; done
  echo "shell: exec to first status request $(( ($(date +%s%N) - start) / 1000000 )) ms"
  sleep 3
  shell_pid=$(pgrep -n -f "$bin/orvel-agent-shell")
  python3 - "$shell_pid" <<'PY'
import os, sys
def rss(pid):
    try:
        for line in open(f"/proc/{pid}/smaps_rollup"):
            if line.startswith("Pss:"): return int(line.split()[1])
    except OSError: pass
    return 0
def tree(pid):
    total, agent = rss(pid), 0
    try: kids = [int(c) for c in open(f"/proc/{pid}/task/{pid}/children").read().split()]
    except OSError: kids = []
    for k in kids:
        name = open(f"/proc/{k}/comm").read().strip()
        t, a = tree(k)
        if name.startswith("Orvel Agent"): agent += t
        else: total += t; agent += a
    return total, agent
shell, agent = tree(int(sys.argv[1]))
print(f"shell: memory (PSS) {shell/1024:.1f} MiB with web processes (agent {agent/1024:.1f} MiB, not counted)")
PY
  # A signal is not "Salir": the agent outlives the shell, so end it too.
  kill "$shell_pid"; pkill -f "app-image/Orvel Agent/Orvel Agent" || true; wait "$session" 2>/dev/null || true
done
rm -f "$log"
