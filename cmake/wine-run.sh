#!/bin/sh
# Runs a Windows program under Wine in the build folder's own prefix:
#   wine-run.sh BUILD_DIR PROGRAM [ARGS...]
#   wine-run.sh BUILD_DIR start | stop
# "start" brings up the session the tests share (a display, a persistent Wine
# server, a booted prefix) so that no test pays Wine's start-up; "stop" ends it.
# The display is there because Wine's desktop process, which also hosts the
# notification area, is started with the first program and needs one.
set -eu
build=$(cd "$1" && pwd)
shift
wine_dir=/usr/lib/wine
session=$build/wine-session
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

# Starts Xvfb on display $1 and waits until its lock file names it and its
# socket is there; fails when it ends first (another server took the display).
start_x_on() {
    Xvfb ":$1" -nolisten tcp -screen 0 1280x800x24 </dev/null >"$session/xvfb.log" 2>&1 &
    echo $! >"$session/xvfb.pid"
    tries=0
    until [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$1-lock")" = "$(cat "$session/xvfb.pid")" ] &&
        [ -S "/tmp/.X11-unix/X$1" ]; do
        kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null || { rm -f "$session/xvfb.pid"; return 1; }
        tries=$((tries + 1))
        [ $tries -le 600 ] || { echo "wine-run: Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    echo "$1" >"$session/display"
}

start() {
    mkdir -p "$session"
    stop
    if [ -n "${ORVEL_TEST_DISPLAYS:-}" ]; then
        # ORVEL_TEST_DISPLAYS="100-199" keeps to a range on a shared machine:
        # the first display there that no X server holds.
        n=${ORVEL_TEST_DISPLAYS%-*}
        high=${ORVEL_TEST_DISPLAYS#*-}
        until [ "$n" -gt "$high" ]; do
            if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] && start_x_on "$n"; then break; fi
            n=$((n + 1))
        done
        [ -s "$session/display" ] || {
            echo "wine-run: no display of ORVEL_TEST_DISPLAYS=$ORVEL_TEST_DISPLAYS could be started" >&2
            exit 1
        }
    else
        # -displayfd picks a free display, so parallel builds never share one.
        Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$session/display" \
            </dev/null >"$session/xvfb.log" 2>&1 &
        echo $! >"$session/xvfb.pid"
        tries=0
        until [ -s "$session/display" ]; do
            tries=$((tries + 1))
            [ $tries -le 100 ] || { echo "wine-run: Xvfb did not start" >&2; exit 1; }
            sleep 0.1
        done
    fi
    export DISPLAY=":$(cat "$session/display")"
    mkdir -p "$WINEPREFIX"
    # Daemons keep their output away from the test runner's pipes.
    "$wine_dir/wineserver" -p </dev/null >>"$session/wine.log" 2>&1
    "$wine_dir/wine64" wineboot -u </dev/null >>"$session/wine.log" 2>&1
}

stop() {
    "$wine_dir/wineserver" -k >/dev/null 2>&1 || true
    "$wine_dir/wineserver" -w >/dev/null 2>&1 || true
    if [ -f "$session/xvfb.pid" ]; then
        kill "$(cat "$session/xvfb.pid")" 2>/dev/null || true
        rm -f "$session/xvfb.pid"
    fi
    rm -f "$session/display"
}

case "${1:-}" in
start) start ;;
stop) stop ;;
*)
    [ -s "$session/display" ] && export DISPLAY=":$(cat "$session/display")"
    exec "$wine_dir/wine64" "$@"
    ;;
esac
