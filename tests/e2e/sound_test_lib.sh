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
  "$1" -headless -port 0 -udp-port 0 -web-port -1 -name sound >"$work/host.log" 2>&1 &
  pids+=($!)
  port=$(host_port "$work/host.log" 60) || fail "the host did not start"
  export GLOAMFIN_HOST_WS="ws://127.0.0.1:$port/ws?role=overlay"
}
