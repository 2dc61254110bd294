#!/usr/bin/env bash
# The display really plays through the system's sound server: a private
# PulseAudio with a null sink, whose monitor parec records while a child
# joins; the join's chime is in the recording. Without a reachable server
# the display says once that it has no sound device and goes on running.
#
# Usage: display_sound_device_test.sh HOST DISPLAY SOUND_PROBE CLIP_DIR WORK_DIR
set -euo pipefail

host_bin=$1 display_bin=$2 probe=$3 clips=$4 work=$5
rm -rf "$work" && mkdir -p "$work/pulse" && chmod 700 "$work/pulse"
source "$(dirname "$0")/../support/host_scripts.sh"
need_tools Xvfb pulseaudio parec
need_websockets

source "$(dirname "$0")/sound_test_lib.sh"
start_headless_arena "$host_bin"
# Only OpenAL's PulseAudio output: the test is about the sound server.
export ALSOFT_DRIVERS=pulse

# A sound server of the test's own, with nothing but a null sink.
XDG_RUNTIME_DIR="$work/pulse" HOME="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=no \
  --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  --load="module-null-sink sink_name=gk rate=48000" >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$work/pulse/native"
for _ in $(seq 100); do
  [[ -S $work/pulse/native ]] && pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || fail "the private sound server did not start: $(cat "$work/pulse.log")"

parec -d gk.monitor --rate=48000 --channels=2 --format=s16le --latency-msec=20 --file-format=wav \
  "$work/heard.wav" &
parec_pid=$!
pids+=("$parec_pid")
# Nothing is recorded before parec's stream is on the server.
for _ in $(seq 600); do
  [[ -n $(pactl list short source-outputs 2>/dev/null) ]] && break
  sleep 0.1
done
[[ -n $(pactl list short source-outputs 2>/dev/null) ]] || fail "parec did not start recording"
"$display_bin" >"$work/display.log" 2>&1 &
display_pid=$!
pids+=("$display_pid")
# What happens before the display is connected is not heard. Its device
# takes a while to open (seconds on a busy machine), and what it plays
# until then would come after the recording's end.
wait_for_client "$port" 60 || fail "the display did not connect: $(cat "$work/display.log")"
wait_for_line "$work/display.log" "sound plays on" 60 \
  || fail "the display's sound device did not open: $(cat "$work/display.log")"

joined=$("$py" - "$port" <<'PY' || true
import asyncio, json, sys, time
import websockets

async def main():
    async with websockets.connect(f"ws://127.0.0.1:{sys.argv[1]}/ws?role=overlay") as watch, \
            websockets.connect(f"ws://127.0.0.1:{sys.argv[1]}/ws") as kid:
        await kid.send(json.dumps({"type": "JOIN_ARENA", "playerId": "kid", "playerName": "Kid",
                                   "specie": "sparkit", "element": "grass"}))
        joined = None
        end = time.time() + 10
        while time.time() < end:
            snap = json.loads(await asyncio.wait_for(watch.recv(), 5))
            if joined is None and any(p["id"] == "kid" for p in snap.get("players", [])):
                joined = time.time()
                end = joined + 1.5
            while True:  # the kid's own copies, read so the host keeps it
                try:
                    await asyncio.wait_for(kid.recv(), 0.001)
                except asyncio.TimeoutError:
                    break
        print(joined)

asyncio.run(main())
PY
)
[[ $joined =~ ^[0-9] ]] || fail "the child did not join"
# What the server has not yet handed parec when it stops is lost, and on a
# busy machine the chime comes late: stop once four more seconds of sound
# (48 kHz, 4 bytes a frame) are in the file.
recorded() { stat -c %s "$work/heard.wav"; }
until_size=$(($(recorded) + 4 * 48000 * 4))
for _ in $(seq 600); do
  (($(recorded) >= until_size)) && break
  sleep 0.1
done
(($(recorded) >= until_size)) || fail "the recording stopped growing"
# parec completes the file's header when it stops.
kill -INT "$parec_pid"
wait "$parec_pid" 2>/dev/null || true
# The server's monitor records only while something plays, so its file
# keeps no clock: look for the chime anywhere in it.
found=$("$probe" find "$work/heard.wav" "$clips/join.wav" 0 60) || fail "cannot read the recording"
read -r offset score <<<"$found"
echo "join chime through the sound server at $offset s of the recording (match $score)"
grep -q "no sound device" "$work/display.log" && fail "the display found no device: $(cat "$work/display.log")"
awk "BEGIN{exit !($score > 0.5)}" \
  || fail "the chime was not heard through the sound server"
# Gone before the next starts: a display still running would take its place.
kill "$display_pid"
wait "$display_pid" 2>/dev/null || true

# No server to reach: one line, muted, still running.
PULSE_SERVER="unix:$work/pulse/gone" "$display_bin" >"$work/display-none.log" 2>&1 &
display_pid=$!
pids+=("$display_pid")
wait_for_line "$work/display-none.log" "no sound device" 20 \
  || fail "the display did not say it has no sound device: $(cat "$work/display-none.log")"
sleep 2
kill -0 "$display_pid" 2>/dev/null || fail "the display ended without a sound device"
[[ $(grep -c "sound" "$work/display-none.log") == 1 ]] || fail "more than one line about sound"
echo "PASS: the display plays through the sound server, and runs muted without one"
