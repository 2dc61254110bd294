#!/usr/bin/env bash
# One host start brings up the whole game: the host (not headless) writes
# out the display program it carries, starts it, and the display connects
# back. A left press held over the house as the display draws it wakes the
# boss, and a screenshot shows the house and the mounds where they belong.
#
# Usage: display_end_to_end_test.sh HOST_BINARY WORK_DIR
set -euo pipefail

host_bin=$1
work=$2
rm -rf "$work" && mkdir -p "$work/tmp"
source "$(dirname "$0")/../support/host_scripts.sh"
need_tools Xvfb xdotool xwininfo convert curl

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The display program is the host's child but outlives it by design.
  pkill -f "$work/tmp/gloamfin_kids_overlay_" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A private X server, 1920x1080 like a real monitor.
start_xvfb 1920x1080
pids+=("$xvfb_pid")
TMPDIR="$work/tmp" "$host_bin" -port 0 -udp-port 0 -name e2e >"$work/host.log" 2>&1 &
pids+=($!)
port=$(host_port "$work/host.log" 60) || fail "the host did not start"

stats() { curl -s --max-time 2 "http://127.0.0.1:$port/stats" || true; }

# The display program is written under its digest-tagged name and started.
for _ in $(seq 100); do
  ls "$work"/tmp/gloamfin_kids_overlay_* >/dev/null 2>&1 && break
  sleep 0.1
done
ls "$work"/tmp/gloamfin_kids_overlay_* >/dev/null 2>&1 || fail "display program was not written"

# Its window appears, titled as the focus guard expects.
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Gloamfin Kids Arena"' && break
  sleep 0.1
done
xwininfo -root -tree | grep -q '"Gloamfin Kids Arena"' || fail "display window did not appear"

# Give the display time to connect and draw a few frames of the house.
sleep 1.5
stats | grep -q '"mode":"pvp"' || fail "host is not in pvp mode at start"

# The house starts at arena (1192, 638): on a 1920x1080 screen that is
# pixel (1788, 957); mound m1 at arena (1124, 628) is pixel (1686, 942).
convert_pixel() { # x y -> "r,g,b"
  convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
import -display "$DISPLAY" -window root "$work/screen.png" 2>/dev/null \
  || xwd -root -silent -display "$DISPLAY" | convert xwd:- "$work/screen.png"
house_px=$(convert_pixel 1788 950)
mound_px=$(convert_pixel 1686 942)
empty_px=$(convert_pixel 300 300)
echo "house pixel $house_px, mound pixel $mound_px, empty pixel $empty_px"
[[ "$house_px" != "$empty_px" ]] || fail "no house drawn at its place"
[[ "$mound_px" != "$empty_px" ]] || fail "no mound drawn at its place"

# Press, hold (the display polls the pointer 60 times a second), release.
xdotool mousemove 1788 957
sleep 0.2
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1

for _ in $(seq 50); do
  snapshot=$(stats)
  if grep -q '"mode":"boss"' <<<"$snapshot" && grep -q '"boss":{' <<<"$snapshot"; then
    echo "PASS: the house click woke the boss"
    exit 0
  fi
  sleep 0.1
done
fail "house click did not wake the boss: $(stats | head -c 300)"
