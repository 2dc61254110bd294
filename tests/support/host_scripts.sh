# Shared by the shell tests that run the host program (sourced): the tools a
# test needs, free ports, a private X server, and failing with the host's
# logs. The sourcing script sets `work`, where the host logs go as
# host*.log.

py=/usr/bin/python3

# need_tools TOOL...: skips the test (status 77) when one is not installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# need_websockets: skips the test when Python's websockets is missing.
need_websockets() {
  "$py" -c 'import websockets' 2>/dev/null || { echo "SKIP: python3-websockets is missing"; exit 77; }
}

# wait_for_line FILE TEXT SECONDS: true once FILE holds TEXT, false when it
# does not within SECONDS.
wait_for_line() {
  local _
  for _ in $(seq $(($3 * 10))); do
    grep -qs "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Free on every address, as the host listens (tests also dial from other
# loopback addresses, whose ports 127.0.0.1 alone does not show).
free_port() {
  "$py" -c 'import socket; s=socket.socket(); s.bind(("0.0.0.0",0)); print(s.getsockname()[1])'
}

# wait_for_health PORT PID: waits until the host listening on PORT answers
# /health, with the answer in `health` (Wine on a busy machine may take many
# seconds to start a program); fails when the process PID ends first.
wait_for_health() {
  health=""
  for _ in $(seq 600); do
    health=$(curl -s --max-time 2 "http://127.0.0.1:$1/health" || true)
    [[ -n $health ]] && { echo "health: $health"; return 0; }
    kill -0 "$2" 2>/dev/null || fail "host exited before answering /health"
    sleep 0.1
  done
  fail "host did not answer /health"
}

# fail MESSAGE: says what failed, shows every host log, and ends the test.
fail() {
  echo "FAIL: $*"
  local log
  for log in "$work"/host*.log; do
    [[ -f $log ]] && { echo "--- $log"; cat "$log"; }
  done
  exit 1
}

# start_xvfb WIDTHxHEIGHT: a private X server on a free display number,
# exported as DISPLAY; its pid goes into `xvfb_pid`.
start_xvfb() {
  mkfifo "$work/displayfd"
  local fd number=""
  exec {fd}<>"$work/displayfd"
  Xvfb -displayfd "$fd" -screen 0 "$1x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 number <&"$fd" || true
  exec {fd}<&-
  [[ -n $number ]] || fail "Xvfb did not start"
  export DISPLAY=":$number"
}
