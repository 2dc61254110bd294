#!/usr/bin/env bash
# The Windows display's sound under Wine. With GLOAMFIN_AUDIO_FILE it
# writes the game's sound to a WAV file in real time: a child joining is
# heard in it. With Wine's audio driver set to none it has no device: it
# says so once, stays muted and goes on running.
#
# Usage (inside wine_env.sh run): display_sound_test.sh HOST_EXE DISPLAY_EXE WORK_DIR
set -euo pipefail

host_exe=$1
display_exe=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/host_test_lib.sh"
display_pid=""
before_cleanup() {
  [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null
  "$WINE64" reg delete 'HKCU\Software\Wine\Drivers' /v Audio /f >/dev/null 2>&1 || true
}
need_tools sox
need_websockets
# A display left from an earlier test would take this one's host over.
wait_for_no_display 120 || fail "another display still runs in this Wine session"

start_host "$host_exe" -headless -port 0 -udp-port 0 -web-port -1 -name sound
# Wine on a busy machine may take many seconds to start a program.
port=$(host_port "$work/host.log" 120) || fail "the host did not start"
export GLOAMFIN_HOST_WS="ws://127.0.0.1:$port/ws?role=overlay"

# --- the file mode: a join is heard -------------------------------------
GLOAMFIN_AUDIO_FILE=$("$WINE64" winepath -w "$work/sound.wav" 2>/dev/null) \
  "$WINE64" "$display_exe" >"$work/display-file.log" 2>&1 &
display_pid=$!
wait_for_line "$work/display-file.log" "first sample at" 120 \
  || fail "the display did not start its sound file: $(cat "$work/display-file.log")"
# The join is heard only by a display already connected to the host.
wait_for_client "$port" 120 || fail "the display did not connect: $(cat "$work/display-file.log")"
"$py" - "$port" <<'PY' || fail "the scripted child could not join"
import asyncio, json, sys, time
import websockets

async def main():
    async with websockets.connect(f"ws://127.0.0.1:{sys.argv[1]}/ws") as kid:
        await kid.send(json.dumps({"type": "JOIN_ARENA", "playerId": "kid", "playerName": "Kid",
                                   "specie": "sparkit", "element": "grass"}))
        end = time.time() + 2
        while time.time() < end:
            await asyncio.wait_for(kid.recv(), 5)

asyncio.run(main())
PY
sleep 1
kill "$display_pid"
wait "$display_pid" 2>/dev/null || true
display_pid=""
seconds=$(soxi -D "$work/sound.wav")
peak=$(sox "$work/sound.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
echo "sound file: $seconds s, peak $peak"
awk "BEGIN{exit !($seconds > 1 && $peak > 0.01 && $peak < 1)}" \
  || fail "the join was not heard in the sound file"

# --- no audio driver: muted, and still running ---------------------------
"$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1
"$WINE64" "$display_exe" >"$work/display-none.log" 2>&1 &
display_pid=$!
wait_for_line "$work/display-none.log" "no sound device" 120 \
  || fail "the display did not say it has no sound device: $(cat "$work/display-none.log")"
sleep 3
kill -0 "$display_pid" 2>/dev/null || fail "the display ended without a sound device"
[[ $(grep -c "sound" "$work/display-none.log") == 1 ]] \
  || fail "more than one line about sound: $(cat "$work/display-none.log")"
echo "PASS: the display writes its sound to a file, and runs muted without a device"
