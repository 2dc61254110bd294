# Shared by the Windows host tests (sourced): the host under Wine in the
# background with its log in $work, on top of what every host script shares
# (tests/support/host_scripts.sh: tools, the host's port, failing with the log).
# The sourcing script sets `work`; it may define `before_cleanup`.

source "$(dirname "${BASH_SOURCE[0]}")/../support/host_scripts.sh"

host_pid=""
cleanup() {
  declare -F before_cleanup >/dev/null && before_cleanup
  [[ -n $host_pid ]] && kill "$host_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT

# start_host EXE ARGS...: the host under Wine, logging to $work/host.log.
start_host() {
  "$WINE64" "$@" >"$work/host.log" 2>&1 &
  host_pid=$!
}
