# Shared by the display's sound tests (sourced after host_scripts.sh): the
# processes to end on exit, and an arena for the display to hear.

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# start_headless_arena HOST_BINARY: a private X server and a headless host
# on free ports, logging to $work/host.log; sets `port` and exports the
# display's GLOAMFIN_HOST_WS.
start_headless_arena() {
  start_xvfb 1280x720
  pids+=("$xvfb_pid")
  port=$(free_port)
  "$1" -headless -port "$port" -udp-port "$(free_port)" -web-port -1 -name sound \
    >"$work/host.log" 2>&1 &
  pids+=($!)
  wait_for_line "$work/host.log" listening 10 || fail "the host did not start"
  export GLOAMFIN_HOST_WS="ws://127.0.0.1:$port/ws?role=overlay"
}
