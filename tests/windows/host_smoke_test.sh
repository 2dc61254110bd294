#!/usr/bin/env bash
# The Windows host under Wine answers as on a player's PC: /health names
# the platform, a controller joins over WebSocket and gets the arena, the
# discovery request is answered, a second host on the taken port exits 1,
# and Ctrl+C ends the game with a normal close and exit status 0.
#
# Usage (inside wine_env.sh run): host_smoke_test.sh HOST_EXE WORK_DIR
set -euo pipefail

host_exe=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/host_test_lib.sh"

need_tools curl "$py"
"$py" -c 'import websockets' 2>/dev/null || { echo "SKIP: python3-websockets is not installed"; exit 77; }

port=$(free_port)
udp_port=$(free_port)
# Tick statistics every second go to the log, shown at the end (a record of
# the tick rate under Wine, not a check: speed lives in benchmarks).
GLOAMFIN_TICK_STATS=1 start_host "$host_exe" -port "$port" -udp-port "$udp_port" -headless -name Smoke

wait_for_health "$port" "$host_pid"
grep -q '"platform":"windows"' <<<"$health" || fail "/health does not say the platform is windows"

# A controller joins and is counted; the discovery request gets the beacon.
"$py" - "$port" "$udp_port" <<'PY' || fail "controller or discovery check failed"
import asyncio, json, socket, sys, urllib.request
import websockets

port, udp_port = int(sys.argv[1]), int(sys.argv[2])

async def controller():
    async with websockets.connect(f"ws://127.0.0.1:{port}/ws", open_timeout=30) as ws:
        await ws.send(json.dumps({"type": "JOIN_ARENA", "playerId": "smoke", "playerName": "Pip",
                                  "specie": "sparkit", "element": "fire"}))
        while True:
            message = json.loads(await asyncio.wait_for(ws.recv(), 30))
            if message.get("type") == "ARENA_STATE":
                break
        print("controller got ARENA_STATE")
        for _ in range(300):
            health = json.loads(urllib.request.urlopen(f"http://127.0.0.1:{port}/health", timeout=5).read())
            if health["players"] == 1:
                print("host counts the controller")
                return
            await asyncio.sleep(0.1)
        raise SystemExit("the joined controller is not counted")

asyncio.run(controller())

asker = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
asker.settimeout(2)
for attempt in range(15):
    asker.sendto(b"GLOAMFIN_KIDS_DISCOVER", ("127.0.0.1", udp_port))
    try:
        answer, sender = asker.recvfrom(2048)
    except socket.timeout:
        continue
    beacon = json.loads(answer)
    assert beacon["type"] == "GLOAMFIN_KIDS_HOST" and beacon["wsPort"] == port, beacon
    print("discovery answered:", answer.decode())
    break
else:
    raise SystemExit("no answer to the discovery request")
PY

# The port is taken: a second host says so and exits 1.
set +e
timeout 120 "$WINE64" "$host_exe" -port "$port" -udp-port "$(free_port)" -headless >"$work/second.log" 2>&1
second=$?
set -e
echo "second host on the taken port exited $second: $(head -c 300 "$work/second.log")"
[[ $second -eq 1 ]] || fail "second host on a taken port exited $second, not 1"
for _ in $(seq 300); do
  grep -q "tick stats" "$work/host.log" && break
  sleep 0.1
done
grep "tick stats" "$work/host.log" || fail "no tick statistics in the host's log"

# Ctrl+C (Wine turns SIGINT into it) ends the game: a connected controller
# gets a normal close frame, and the host exits 0.
"$py" - "$port" "$host_pid" <<'PY' || fail "the controller got no normal close on Ctrl+C"
import asyncio, os, signal, sys
import websockets

port, pid = int(sys.argv[1]), int(sys.argv[2])

async def controller():
    async with websockets.connect(f"ws://127.0.0.1:{port}/ws", open_timeout=30) as ws:
        await asyncio.wait_for(ws.recv(), 30)
        os.kill(pid, signal.SIGINT)
        try:
            while True:
                await asyncio.wait_for(ws.recv(), 30)
        except websockets.ConnectionClosed as closed:
            code = closed.rcvd.code if closed.rcvd else None
            print("controller closed with", code, closed.rcvd.reason if closed.rcvd else "")
            if code != 1000:
                raise SystemExit(f"close code {code}, not 1000")

asyncio.run(controller())
PY
set +e
wait "$host_pid"
stopped=$?
set -e
host_pid=""
echo "host exited $stopped on Ctrl+C: $(tail -n 1 "$work/host.log")"
[[ $stopped -eq 0 ]] || fail "host exited $stopped on Ctrl+C, not 0"
echo "PASS"
