#!/usr/bin/env bash
# The Wine session the Windows tests share: a fresh prefix and a private X
# server, started once before the tests and stopped after them.
#
# Usage: wine_env.sh start STATE_DIR     (a CTest fixture's setup)
#        wine_env.sh stop STATE_DIR      (its cleanup)
#        wine_env.sh run STATE_DIR PROGRAM [ARGS...]
#                                        (runs PROGRAM with WINEPREFIX, DISPLAY,
#                                         WINE64 set; PROGRAM may be an .exe)
set -euo pipefail

action=$1
state=$(readlink -f "$2")
shift 2
wine64=${GKA_WINE64:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine64")/wineserver

export WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINE64=$wine64 WINESERVER=$wineserver

case "$action" in
  start)
    "$0" stop "$state" 2>/dev/null || true
    rm -rf "$state" && mkdir -p "$state"
    # 1920x1080 like a real monitor; -displayfd picks a free display number.
    mkfifo "$state/displayfd"
    exec {fd}<>"$state/displayfd"
    setsid Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    number=""
    read -r -t 20 number <&"$fd" || true
    exec {fd}<&-
    [[ -n $number ]] || { echo "Xvfb did not start"; cat "$state/xvfb.log"; exit 1; }
    echo ":$number" >"$state/display"
    export DISPLAY=:$number
    "$wine64" wineboot -i >"$state/wineboot.log" 2>&1 || {
      cat "$state/wineboot.log"; exit 1; }
    # One persistent server for the whole run, so each program starts at
    # once instead of waiting for a new server (its exit status may be 2
    # while wineboot's server winds down; a persistent one is there after).
    "$wineserver" -p || true
    echo "wine prefix ready at $WINEPREFIX on display $DISPLAY"
    ;;
  stop)
    [[ -d $WINEPREFIX ]] && "$wineserver" -k 2>/dev/null || true
    if [[ -f $state/xvfb.pid ]]; then
      kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
      rm -f "$state/xvfb.pid"
    fi
    ;;
  run)
    [[ -f $state/display ]] || { echo "no wine session at $state (run the start fixture)"; exit 1; }
    export DISPLAY=$(cat "$state/display")
    program=$1
    shift
    if [[ $program == *.exe ]]; then
      exec "$wine64" "$program" "$@"
    fi
    exec "$program" "$@"
    ;;
  *)
    echo "usage: wine_env.sh start|stop|run STATE_DIR ..." >&2
    exit 2
    ;;
esac
