# What the display measurements (measure_display.sh, measure_display_wine.sh)
# show the display, sourced by both. start_scene SCENE starts a headless host
# with bots fighting for "fight" and nothing otherwise, adds what it starts
# to `pids`, and sets `url` to the address the display connects to. It reads
# `build` (the Linux build folder), `bots` and `work` (a scratch folder).
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_scene() {
  url="ws://127.0.0.1:1/ws?role=overlay"
  [[ $1 == fight ]] || return 0
  local port web udp
  port=$(free_port); web=$(free_port); udp=$(free_port)
  "$build/host/gloamfin-kids-arena" -headless -port "$port" -web-port "$web" -udp-port "$udp" \
    >"$work/host.log" 2>&1 & pids+=("$!")
  for _ in $(seq 50); do grep -q "$port" "$work/host.log" 2>/dev/null && break; sleep 0.1; done
  "$build/tools/bot/gka-bot" --port "$port" --clients "$bots" >"$work/bots.log" 2>&1 & pids+=("$!")
  url="ws://127.0.0.1:$port/ws?role=overlay"
}
