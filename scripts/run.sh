#!/usr/bin/env bash
# Builds the shell and starts it with the stand-in agent. Without a display it
# starts Xvfb, a window manager and a tray host, and saves a screenshot once
# the dashboard has drawn the agent's first answer.
#
# The shell keeps its configuration, data and cache (its log-in entry, the web
# view's data) under build/run-home/, away from the user's own session;
# RUN_REAL_SESSION=1 (or --real-session) uses the session's own folders.
set -euo pipefail
cd "$(dirname "$0")/.."

real_session=${RUN_REAL_SESSION:-0}
for arg in "$@"; do
  case $arg in
    --real-session) real_session=1 ;;
    *) echo "usage: $0 [--real-session]" >&2; exit 2 ;;
  esac
done

cmake --preset default >/dev/null
# Only what the shell needs: itself (its page and web-process extension come
# with it) and the stand-in agent.
cmake --build --preset default --target orvel-agent-shell dev-agent

shell=build/bin/orvel-agent-shell
run_dir=$PWD/build/run-home
if [[ $real_session != 1 ]]; then
  export XDG_CONFIG_HOME=$run_dir/config XDG_DATA_HOME=$run_dir/data XDG_CACHE_HOME=$run_dir/cache
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  echo "run: configuration, data and cache in $run_dir (--real-session uses your own)"
fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  mkdir -p "$run_dir"
  # Xvfb picks a free display itself and writes its number once it listens.
  display_file=$run_dir/display
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$display_file" </dev/null >"$run_dir/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 600); do
    [[ -s $display_file ]] && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -s $display_file ]]; then
    echo "run: Xvfb did not start (its output is in $run_dir/xvfb.log):" >&2
    tail -n 5 "$run_dir/xvfb.log" >&2
    exit 1
  fi
  DISPLAY=:$(tr -d "\n" <"$display_file")
  export DISPLAY
  openbox >/dev/null 2>&1 &
  pids+=($!)
  trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
  pids+=($!)

  # Once the agent has been asked for its status, the page draws its answer:
  # the window then has far more colours than the starting text alone.
  export DEV_AGENT_REQUEST_LOG=${DEV_AGENT_REQUEST_LOG:-$run_dir/requests.log}
  : >"$DEV_AGENT_REQUEST_LOG"
  screenshot=build/screenshots/shell.png
  mkdir -p "$(dirname "$screenshot")"
  (
    drawn=0
    for _ in $(seq 600); do
      sleep 1
      grep -q "^GET /api/status " "$DEV_AGENT_REQUEST_LOG" || continue
      window=$(xdotool search --onlyvisible --name '^Orvel Agent$' 2>/dev/null | head -n 1) || continue
      [[ -n $window ]] || continue
      colours=$(import -window "$window" png:- 2>/dev/null | convert png:- -format %k info: 2>/dev/null) || continue
      ((${colours:-0} > 300)) && { drawn=1; break; }
    done
    ((drawn)) || echo "run: the dashboard was not drawn within 10 minutes" >&2
    import -window root "$screenshot" && echo "run: screenshot saved to $PWD/$screenshot"
  ) &
  pids+=($!)
  echo "run: no display, started Xvfb on $DISPLAY with openbox and trayer (Ctrl-C ends)"
  exec_cmd=(dbus-run-session -- "$shell")
else
  exec_cmd=("$shell")
fi

"${exec_cmd[@]}"
