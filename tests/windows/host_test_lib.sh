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

# wait_for_no_display SECONDS: until no display runs in this Wine session.
# A display outlives its host and may take a while to end once closed; a
# display started meanwhile finds the session taken, hands its host over
# to the old one and ends.
wait_for_no_display() {
  local deadline=$((SECONDS + $1))
  while ps -eo args= | awk '{print $1}' | grep -qiE '(^|[/\\])(overlay|gloamfin_kids_overlay[^/\\]*)\.exe$'; do
    ((SECONDS < deadline)) || return 1
    sleep 0.5
  done
}
