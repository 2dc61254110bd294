#!/usr/bin/env bash
# The Windows host under Wine starts the display it carries: the display's
# window appears with the overlay's styles (layered, transparent to the
# mouse, topmost, a tool window that is never activated), a screenshot shows
# the house and a mound at their places, and closing the window ends the
# display normally.
#
# Usage (inside wine_env.sh run): display_from_host_test.sh HOST_EXE PROBE_EXE WORK_DIR
set -euo pipefail

host_exe=$1
probe_exe=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
title="Gloamfin Kids Arena"
source "$(dirname "$0")/host_test_lib.sh"
# The display outlives the host by design: close its window too.
before_cleanup() {
  "$WINE64" "$probe_exe" close "$title" >/dev/null 2>&1 || true
  wait_for_no_display 60 || true
}

need_tools convert import curl

start_host "$host_exe" -port 0 -udp-port 0 -name e2e
port=$(host_port "$work/host.log" 120) || fail "the host did not start"

styles=$("$WINE64" "$probe_exe" wait "$title" 120) || fail "display window did not appear: $styles"
echo "display window: $styles"
for style in layered=1 transparent=1 topmost=1 toolwindow=1 noactivate=1 popup=1 visible=1; do
  grep -q "$style" <<<"$styles" || fail "display window lacks $style"
done
grep -q "rect=0,0,1920,1080" <<<"$styles" || fail "display window does not cover the 1920x1080 monitor"

# As on Linux: the house starts at arena (1192, 638), pixel (1788, 957) on
# 1920x1080; mound m1 at arena (1124, 628), pixel (1686, 942). The display
# draws them once it has the host's first frames: look until it has.
pixel() {
  convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
drawn=false
for _ in $(seq 90); do
  import -display "$DISPLAY" -window root "$work/screen.png"
  house_px=$(pixel 1788 950)
  mound_px=$(pixel 1686 942)
  empty_px=$(pixel 300 300)
  if [[ $house_px != "$empty_px" && $mound_px != "$empty_px" ]]; then
    drawn=true
    break
  fi
  sleep 1
done
echo "house pixel $house_px, mound pixel $mound_px, empty pixel $empty_px"
$drawn || fail "no house and mound drawn at their places"

# Closing the window (as the desktop would) ends the display program.
"$WINE64" "$probe_exe" close "$title" || fail "could not ask the window to close"
for _ in $(seq 300); do
  "$WINE64" "$probe_exe" wait "$title" 0 >/dev/null 2>&1 || { echo "PASS"; exit 0; }
  sleep 0.2
done
fail "display window still there after it was closed"
