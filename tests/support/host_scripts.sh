# Shared by the shell tests that run the host program (sourced): the tools a
# test needs, the host's port from its log, a private X server, and failing
# with the host's logs. The sourcing script sets `work`, where the host logs
# go as host*.log.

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

# host_port LOG SECONDS: the game's port from the "listening on" line in the
# host's LOG, once it is there (within SECONDS). A host started with -port 0
# takes a port of the system's choosing: a port picked here and let go could
# be given to a parallel test before the host binds it.
host_port() {
  wait_for_line "$1" "listening on" "$2" || return 1
  sed -n 's/.* listening on 0\.0\.0\.0:\([0-9]*\) .*/\1/p' "$1" | head -n 1
}

# wait_for_client PORT SECONDS: true once a program holds an open TCP
# connection to PORT, as the system's table shows (nothing is sent to the
# host); false when none does within SECONDS.
wait_for_client() {
  local hex _
  hex=$(printf '%04X' "$1")
  for _ in $(seq $(($2 * 10))); do
    awk -v port=":$hex" '$3 ~ port "$" && $4 == "01" { found = 1 } END { exit !found }' \
      /proc/net/tcp && return 0
    sleep 0.1
  done
  return 1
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
# exported as DISPLAY; its pid goes into `xvfb_pid`. The display's session
# lock (one per display number, in XDG_RUNTIME_DIR) goes to $work/run: a
# number is given out again as soon as its server ends, and a display of
# another test still ending there would take this test's display over.
start_xvfb() {
  mkdir -p "$work/run" && chmod 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run"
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
