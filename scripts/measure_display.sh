#!/usr/bin/env bash
# Measures the display as a family's PC runs it: under Xvfb with xcompmgr,
# over a full-screen "wallpaper" window, either with a headless host and
# bots fighting or with no host at all. Prints the CPU share of one core
# taken by the display, the X server and the compositor over the run, and
# the display's last stats line (GLOAMFIN_OVERLAY_STATS). With
# MEASURE_COMPOSITOR=none it runs without a compositor, as a desktop
# without one does, where the display cuts its window to what it draws.
# Usage: measure_display.sh OVERLAY SECONDS WxH fight|nohost [BUILD_DIR [BOTS]]
set -euo pipefail
exe=${1:?overlay program}; secs=${2:-20}; size=${3:-1920x1080}; scene=${4:-fight}
build=${5:-build}; bots=${6:-8}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpu_ticks() { awk '{print $14+$15}' "/proc/$1/stat"; }
source "$(dirname "$0")/display_scene.sh"

exec 5< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&5; read -r num <&5
pids+=("$xvfb")
export DISPLAY=":$num"
compositor=
if [[ ${MEASURE_COMPOSITOR:-xcompmgr} != none ]]; then
  xcompmgr 2>/dev/null & pids+=("$!"); compositor=$!
fi
# The wallpaper: a plain full-screen window under the display.
xmessage -geometry "${size}+0+0" -bg '#c8d2dc' ' ' 2>/dev/null & pids+=("$!")

start_scene "$scene"
sleep 1
GLOAMFIN_OVERLAY_STATS=1 GLOAMFIN_HOST_WS="$url" "$exe" 2>"$work/stats.log" & pids+=("$!")
display=$!
sleep 3  # connected, and past the countdown when fighting
hz=$(getconf CLK_TCK)
compositor_ticks() { if [[ -n $compositor ]]; then cpu_ticks "$compositor"; else echo 0; fi; }
d0=$(cpu_ticks "$display"); x0=$(cpu_ticks "$xvfb"); c0=$(compositor_ticks)
sleep "$secs"
d1=$(cpu_ticks "$display"); x1=$(cpu_ticks "$xvfb"); c1=$(compositor_ticks)
share() { awk -v t="$1" -v hz="$hz" -v s="$secs" 'BEGIN{printf "%.1f", t*100/hz/s}'; }
echo "$exe $size $scene: display=$(share $((d1 - d0)))% xserver=$(share $((x1 - x0)))% compositor=$(share $((c1 - c0)))%"
echo "  $(grep 'overlay stats' "$work/stats.log" | tail -1)"
