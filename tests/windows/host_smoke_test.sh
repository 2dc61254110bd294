#!/usr/bin/env bash
# The Windows host under Wine answers as on a player's PC: /health names
# the platform, a controller joins over WebSocket and gets the arena, the
# discovery request is answered, and a second host on the taken port exits 1.
#
# Usage (inside wine_env.sh run): host_smoke_test.sh HOST_EXE WORK_DIR
set -euo pipefail

host_exe=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
source "$(dirname "$0")/host_test_lib.sh"

for tool in curl "$py"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
"$py" -c 'import websockets' 2>/dev/null || { echo "SKIP: python3-websockets is not installed"; exit 77; }

port=$(free_port)
udp_port=$(free_port)
# Tick statistics every second go to the log, shown at the end (a record of
# the tick rate under Wine, not a check: speed lives in benchmarks).
GLOAMFIN_TICK_STATS=1 start_host "$host_exe" -port "$port" -udp-port "$udp_port" -headless -name Smoke

# Wine on a busy machine may take many seconds to start a program.
health=""
for _ in $(seq 600); do
  health=$(curl -s --max-time 2 "http://127.0.0.1:$port/health" || true)
  [[ -n $health ]] && break
  kill -0 "$host_pid" 2>/dev/null || fail "host exited before answering"
  sleep 0.1
done
echo "health: $health"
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
echo "PASS"
