#!/usr/bin/env bash
# Host restarts under one display: each host start launches a display, yet
# only the first one keeps running, and it follows each new host (here on a
# new port every time): a press on the house it draws reaches that host.
#
# Usage: display_follows_host_restarts_test.sh HOST_BINARY WORK_DIR
set -euo pipefail

host_bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work/tmp"
source "$(dirname "$0")/../support/host_scripts.sh"
need_tools Xvfb xdotool xwininfo curl pgrep

pids=()
host_pid=""
cleanup() {
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The display outlives its hosts by design; end ours by its id.
  for pid in $(displays); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

displays() { pgrep -f "^$work/tmp/gloamfin_kids_overlay_" || true; }

start_xvfb 1280x720
pids+=("$xvfb_pid")

# Starts host number $1 on a fresh port and waits until a press on the house
# the display draws wakes its boss.
start_host_and_click() {
  local started=$SECONDS
  TMPDIR="$work/tmp" "$host_bin" -port 0 -udp-port 0 -name "e2e$1" >"$work/host$1.log" 2>&1 &
  host_pid=$!
  port=$(host_port "$work/host$1.log" 60) || fail "host $1 did not start"
  for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Gloamfin Kids Arena"' && break
    sleep 0.1
  done
  # The house starts at arena (1192, 638): pixel (1192, 638) here.
  for _ in $(seq 40); do
    xdotool mousemove 1192 638 mousedown 1 sleep 0.15 mouseup 1
    if curl -s --max-time 2 "http://127.0.0.1:$port/stats" | grep -q '"mode":"boss"'; then
      echo "host $1 on port $port: house click arrived after $((SECONDS - started)) s; displays: $(displays | wc -l)"
      return 0
    fi
    sleep 0.5
  done
  fail "host $1: the house click never reached it"
}

stop_host() {
  kill "$host_pid"
  wait "$host_pid" 2>/dev/null || true
  host_pid=""
}

start_host_and_click 1
first=$(displays)
[[ $(wc -w <<<"$first") -eq 1 ]] || fail "expected one display, found: $first"
for round in 2 3; do
  stop_host
  start_host_and_click "$round"
  # The new host's launch has ended by now; give it a moment if not.
  for _ in $(seq 50); do [[ $(displays | wc -w) -eq 1 ]] && break; sleep 0.1; done
  [[ "$(displays)" == "$first" ]] || fail "after restart $((round - 1)): displays $(displays | tr '\n' ' '), first was $first"
done
windows=$(xwininfo -root -tree | grep -c '"Gloamfin Kids Arena"' || true)
[[ "$windows" -eq 1 ]] || fail "$windows display windows"
echo "PASS: two host restarts, one display, and it followed each host"
