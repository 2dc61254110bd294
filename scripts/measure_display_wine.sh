#!/usr/bin/env bash
# Measures the Windows display under Wine as scripts/measure_display.sh does
# the Linux one: the Windows overlay program under wine64 in a private Xvfb,
# over a full-screen "wallpaper" window, with a headless Linux host and bots
# fighting (or no host). Prints the display's present time (median of the
# once-a-second p50 lines, highest p99) and draw time from its stats lines
# (GLOAMFIN_OVERLAY_STATS), and the CPU share of one core taken by the
# display, the Wine server and the X server over the run.
#
# Usage: measure_display_wine.sh OVERLAY_EXE SECONDS [WxH [fight|nohost [BUILD_DIR [BOTS]]]]
#   GKA_WINE_PREFIX  a Wine prefix to reuse (default: a fresh one, about 20 s)
#   GKA_COMPOSITOR   1 runs xcompmgr as well (default: none, as the Wine tests)
#   GKA_KEEP_STATS   a file to keep the display's whole error output in
#   GKA_PROFILE      a file for a perf profile of the display over the run
#   GKA_SCREENSHOT   a PNG of the screen at the end of the run
set -euo pipefail
exe=$(readlink -f "${1:?overlay .exe}"); secs=${2:-20}; size=${3:-1920x1080}
scene=${4:-fight}; build=${5:-build}; bots=${6:-8}
wine64=${GKA_WINE64:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine64")/wineserver
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$wineserver" -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpu_ticks() { [[ -n $1 ]] && awk '{print $14+$15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
source "$(dirname "$0")/display_scene.sh"

exec 5< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&5; read -r num <&5
pids+=("$xvfb")
export DISPLAY=":$num"
if [[ ${GKA_COMPOSITOR:-0} == 1 ]]; then xcompmgr 2>/dev/null & pids+=("$!"); fi
# The wallpaper: a plain full-screen window under the display.
xmessage -geometry "${size}+0+0" -bg '#c8d2dc' ' ' 2>/dev/null & pids+=("$!")

export WINEPREFIX=${GKA_WINE_PREFIX:-$work/prefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine64" wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
"$wineserver" -p || true
# This prefix's server, among those of other Wine sessions on the machine.
server=""
for pid in $(pgrep -x 'wineserver(64)?' || true); do
  { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server=$pid
done

start_scene "$scene"
sleep 1
GLOAMFIN_OVERLAY_STATS=1 GLOAMFIN_HOST_WS="$url" "$wine64" "$exe" 2>"$work/stats.log" & pids+=("$!")
display=$!
# Wine takes seconds to start the program: wait for its first stats line,
# then for the connection and the countdown.
for _ in $(seq 600); do grep -q 'overlay stats' "$work/stats.log" && break; sleep 0.1; done
sleep 3
hz=$(getconf CLK_TCK)
lines0=$(wc -l <"$work/stats.log")
d0=$(cpu_ticks "$display"); x0=$(cpu_ticks "$xvfb"); s0=$(cpu_ticks "$server")
if [[ -n ${GKA_PROFILE:-} ]]; then
  perf record -q -g -o "$GKA_PROFILE" -p "$display" -- sleep "$secs" 2>/dev/null
else
  sleep "$secs"
fi
[[ -n ${GKA_SCREENSHOT:-} ]] && import -display "$DISPLAY" -window root "$GKA_SCREENSHOT"
d1=$(cpu_ticks "$display"); x1=$(cpu_ticks "$xvfb"); s1=$(cpu_ticks "$server")
share() { awk -v t="$1" -v hz="$hz" -v s="$secs" 'BEGIN{printf "%.1f", t*100/hz/s}'; }
server_share=unknown
[[ -n $server ]] && server_share="$(share $((s1 - s0)))%"
tail -n +"$((lines0 + 1))" "$work/stats.log" | grep 'overlay stats' >"$work/span.log" || true
[[ -n ${GKA_KEEP_STATS:-} ]] && cp "$work/stats.log" "$GKA_KEEP_STATS"
# field value NAME: the NAME=value numbers of the span's lines, one a line.
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" "$work/span.log"; }
median() { sort -g | awk '{v[NR]=$1} END{if (NR) print v[int((NR+1)/2)]; else print "-"}'; }
highest() { sort -g | tail -n 1; }
# Frames a second between the span's first and last lines.
rate=$(paste -d' ' <(field seconds) <(field frames) | sed -n '1p;$p' | paste -sd' ' |
  awk '{ if ($3 > $1) printf "%.1f", ($4 - $2) / ($3 - $1); else print "-" }')
echo "$exe $size $scene (wine, compositor=${GKA_COMPOSITOR:-0}):" \
  "present_p50_ms=$(field present_p50_ms | median) present_p99_ms=$(field present_p99_ms | highest)" \
  "draw_p50_ms=$(field draw_p50_ms | median) frames_per_s=$rate" \
  "presented_share=$(field presented_share | median)"
echo "  cpu: display=$(share $((d1 - d0)))% wineserver=$server_share xserver=$(share $((x1 - x0)))%"
echo "  $(tail -n 1 "$work/span.log")"
