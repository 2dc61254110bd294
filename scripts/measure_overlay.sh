#!/usr/bin/env bash
# Runs the overlay under Xvfb for N seconds; prints its CPU use and Update rate.
set -euo pipefail
exe=${1:?overlay program}; secs=${2:-10}; geometry=${3:-1920x1080x24}; url=${4:-ws://127.0.0.1:1/ws?role=overlay}
exec 5< <(Xvfb -displayfd 1 -screen 0 "$geometry" -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&5; read -r num <&5
GLOAMFIN_OVERLAY_STATS=1 GLOAMFIN_HOST_WS="$url" DISPLAY=":$num" "$exe" 2>/tmp/overlay_stats.log &
pid=$!
sleep 2
hz=$(getconf CLK_TCK)
t0=$(awk '{print $14+$15}' /proc/$pid/stat); s0=$(tail -1 /tmp/overlay_stats.log)
sleep "$secs"
t1=$(awk '{print $14+$15}' /proc/$pid/stat); s1=$(tail -1 /tmp/overlay_stats.log)
kill $pid; wait $pid 2>/dev/null || true; kill $xvfb
echo "cpu: $(( (t1-t0) * 1000 / hz )) ms in ${secs} s = $(awk "BEGIN{printf \"%.1f\", ($t1-$t0)*100/$hz/$secs}")% of one core"
echo "from: $s0"; echo "to:   $s1"
awk -v a="$s0" -v b="$s1" 'BEGIN{split(a,x,/[= ]/); split(b,y,/[= ]/); printf "updates per second: %.2f, frames per second: %.2f\n", (y[6]-x[6])/(y[4]-x[4]), (y[8]-x[8])/(y[4]-x[4])}'
