# Shared by the Windows host tests (sourced): free ports, the host under
# Wine in the background with its log in $work, and failing with that log.
# The sourcing script sets `work`; it may define `before_cleanup`.

py=/usr/bin/python3

free_port() {
  "$py" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

host_pid=""
cleanup() {
  declare -F before_cleanup >/dev/null && before_cleanup
  [[ -n $host_pid ]] && kill "$host_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- host log"; cat "$work/host.log" 2>/dev/null || true
  exit 1
}

# start_host EXE ARGS...: the host under Wine, logging to $work/host.log.
start_host() {
  "$WINE64" "$@" >"$work/host.log" 2>&1 &
  host_pid=$!
}
