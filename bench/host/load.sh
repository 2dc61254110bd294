#!/usr/bin/env bash
# Load figures of the host: a baseline with only a display connection, then
# 200 bot controllers plus the display on loopback, then the same with one
# more controller stopped (SIGSTOP) so that it no longer reads. For each phase it reports the host's CPU share,
# the simulation tick interval (median, 99th percentile, max, from the
# host's own tick statistics) and the spacing of snapshots as the display
# receives them.
#
# Usage: bench/host/load.sh [build-dir] [clients] [seconds-per-phase]
# Needs the targets gloamfin-kids-arena and gka-bot built in build-dir.
set -euo pipefail

build=${1:-build}
clients=${2:-200}
window=${3:-20}
host_bin=$build/host/gloamfin-kids-arena
bot_bin=$build/tools/bot/gka-bot
for bin in "$host_bin" "$bot_bin"; do
  [[ -x $bin ]] || { echo "missing $bin (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  /usr/bin/python3 -c "import socket,sys; s=socket.socket(socket.AF_INET, getattr(socket,'SOCK_'+sys.argv[1])); s.bind(('127.0.0.1',0)); print(s.getsockname()[1])" "$1"
}
port=$(free_port STREAM)
udp_port=$(free_port DGRAM)
ticks_per_sec=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

GLOAMFIN_TICK_STATS=$window "$host_bin" -headless -port "$port" -udp-port "$udp_port" 2>"$work/host.log" &
host_pid=$!
pids+=("$host_pid")
for _ in $(seq 100); do
  grep -q listening "$work/host.log" && (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

measure() {
  local label=$1
  local stats_before
  stats_before=$(grep -c 'tick stats' "$work/host.log" || true)
  "$bot_bin" --port "$port" --clients 1 --role overlay --watch --duration "$window" 2>"$work/watch.log" &
  local watch_pid=$!
  local cpu0 t0 cpu1 t1
  cpu0=$(cpu_ticks "$host_pid"); t0=$(date +%s.%N)
  wait "$watch_pid"
  # Let the host finish the statistics window that covers this phase.
  for _ in $(seq 60); do
    (( $(grep -c 'tick stats' "$work/host.log" || true) > stats_before + 1 )) && break
    sleep 0.5
  done
  cpu1=$(cpu_ticks "$host_pid"); t1=$(date +%s.%N)
  echo "== $label"
  awk -v c0="$cpu0" -v c1="$cpu1" -v t0="$t0" -v t1="$t1" -v hz="$ticks_per_sec" \
    'BEGIN { printf "host CPU: %.1f %% of one core\n", 100 * (c1 - c0) / hz / (t1 - t0) }'
  grep 'tick stats' "$work/host.log" | tail -n +$((stats_before + 2)) | tail -1 | sed 's/^.*tick stats: /host ticks: /'
  grep 'arrival gaps' "$work/watch.log" | sed 's/^gka-bot: arrival gaps ms/display snapshot gaps ms:/'
  echo "players: $(grep -o '"players":[0-9]*' <(exec 3<>"/dev/tcp/127.0.0.1/$port"; printf 'GET /health HTTP/1.0\r\n\r\n' >&3; cat <&3) | cut -d: -f2)"
}

# The machine's own timer jitter, for comparison.
measure "baseline: 1 display, no controllers"

"$bot_bin" --port "$port" --clients "$clients" --prefix load 2>"$work/bots.log" &
pids+=("$!")
sleep 5  # every bot connected and joined, matches under way

measure "$clients controllers + 1 display"

"$bot_bin" --port "$port" --clients 1 --prefix stalled 2>/dev/null &
stalled_pid=$!
pids+=("$stalled_pid")
sleep 1
kill -STOP "$stalled_pid"
sleep 12  # its socket buffers fill (several MB) and its write deadline passes
measure "$clients controllers + 1 display + 1 stopped controller"
