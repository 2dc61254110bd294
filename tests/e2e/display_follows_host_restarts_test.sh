#!/usr/bin/env bash
# Host restarts under one display: each host start launches a display, yet
# only the first one keeps running, and it follows each new host (here on a
# new port every time): a press on the house it draws reaches that host.
#
# Usage: display_follows_host_restarts_test.sh HOST_BINARY WORK_DIR
set -euo pipefail

host_bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work/tmp" "$work/run"
chmod 700 "$work/run"

for tool in Xvfb xdotool xwininfo curl pgrep; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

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

fail() {
  echo "FAIL: $*"
  for log in "$work"/host*.log; do echo "--- $log"; cat "$log"; done
  exit 1
}

displays() { pgrep -f "^$work/tmp/gloamfin_kids_overlay_" || true; }

mkfifo "$work/displayfd"
exec {display_fd}<>"$work/displayfd"
Xvfb -displayfd "$display_fd" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
display_number=""
read -r -t 10 display_number <&"$display_fd" || true
[[ -n "$display_number" ]] || fail "Xvfb did not start"
export DISPLAY=":$display_number"
# The display's session lock lives here, away from the user's own.
export XDG_RUNTIME_DIR="$work/run"

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Starts host number $1 on a fresh port and waits until a press on the house
# the display draws wakes its boss.
start_host_and_click() {
  port=$(free_port)
  udp_port=$(free_port)
  local started=$SECONDS
  TMPDIR="$work/tmp" "$host_bin" -port "$port" -udp-port "$udp_port" -name "e2e$1" \
    >"$work/host$1.log" 2>&1 &
  host_pid=$!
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
