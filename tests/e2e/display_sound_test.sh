#!/usr/bin/env bash
# The display plays the match: a real host, the real display writing its
# sound to a file (GLOAMFIN_AUDIO_FILE), and scripted players. The warm-up
# with nobody acting is silent; a join, the first shot, hit, knock-out and
# the winner are each heard within 100 ms of the snapshot that carries
# them; eight players firing at once never reach full scale.
#
# Usage: display_sound_test.sh HOST DISPLAY BOT SOUND_PROBE CLIP_DIR WORK_DIR
set -euo pipefail

host_bin=$1 display_bin=$2 bot_bin=$3 probe=$4 clips=$5 work=$6
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/../support/host_scripts.sh"
need_tools Xvfb
need_websockets

source "$(dirname "$0")/sound_test_lib.sh"
start_headless_arena "$host_bin"

GLOAMFIN_AUDIO_FILE="$work/match.wav" "$display_bin" >"$work/display.log" 2>&1 &
display_pid=$!
pids+=("$display_pid")
wait_for_line "$work/display.log" "first sample at" 10 || true
zero=$(sed -n 's/.*first sample at \([0-9.]*\) s.*/\1/p' "$work/display.log")
[[ -n $zero ]] || fail "the display did not start its sound file: $(cat "$work/display.log")"

"$py" "$(dirname "$0")/sound_observer.py" "$port" "$bot_bin" "$work/notes.txt" \
  || fail "the scripted match did not play out"
sleep 0.5
kill "$display_pid"

failures=0
while read -r what a b; do
  case $what in
    quiet)
      peak=$("$probe" peak "$work/match.wav" "$(awk "BEGIN{print $a-$zero}")" "$(awk "BEGIN{print $b-$zero}")")
      echo "quiet from $a to $b: peak $peak"
      # The mixer's dither may leave a step or two of 32768.
      awk "BEGIN{exit !($peak < 0.0002)}" || { echo "FAIL: sound in the quiet warm-up"; failures=1; }
      ;;
    clip)
      found=$("$probe" find "$work/match.wav" "$clips/$a.wav" "$(awk "BEGIN{print $b-$zero}")") \
        || fail "cannot read the sound file"
      read -r offset score <<<"$found"
      echo "$a: heard $offset s after its snapshot (match $score)"
      # Early is no fault: the display gets each snapshot before the
      # observer, and a busy observer notes it late. Sounds of the same moment
      # (a knock-out's hit, the winner's knock-out) lower the match.
      awk "BEGIN{exit !($score > 0.4 && $offset > -0.1 && $offset <= 0.1)}" \
        || { echo "FAIL: $a not heard within 100 ms"; failures=1; }
      ;;
    busy)
      peak=$("$probe" peak "$work/match.wav" "$(awk "BEGIN{print $a-$zero}")" "$(awk "BEGIN{print $b-$zero}")")
      echo "eight players from $a to $b: peak $peak"
      awk "BEGIN{exit !($peak > 0.01 && $peak < 0.999)}" \
        || { echo "FAIL: eight players clip or are silent"; failures=1; }
      ;;
  esac
done <"$work/notes.txt"
((failures == 0)) || fail "the display's sound was wrong (file: $work/match.wav)"
echo "PASS: the display played the match"
