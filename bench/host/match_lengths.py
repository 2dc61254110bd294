#!/usr/bin/python3
"""How long matches last with bots: one host on free loopback ports with four
gka-bot controllers, watched through /stats until MATCHES fights have ended.
Prints one JSON line per match (mode at the fight's start and end, seconds
from "fighting" to "ended", the winner) and a summary line.

Usage: bench/host/match_lengths.py BUILD-DIR pvp|boss on|off MATCHES [SEED]
  on|off is the grown-up's "Surprise guardian" setting. In boss mode every
  match is asked for anew, as the arena turns back to pvp after one.
"""
import json
import socket
import statistics
import subprocess
import sys
import time
import urllib.request


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def call(port, path, body=None):
    request = urllib.request.Request(
        f"http://127.0.0.1:{port}{path}", method="GET" if body is None else "POST",
        data=None if body is None else json.dumps(body).encode(),
        headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=5) as answer:
        return json.loads(answer.read())


def main():
    build, mode, surprise, matches = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    seed = sys.argv[5] if len(sys.argv) > 5 else "1"
    port, udp, web = free_port(), free_port(), free_port()
    host = subprocess.Popen([f"{build}/host/gloamfin-kids-arena", "-headless", "-port", str(port),
                             "-udp-port", str(udp), "-web-port", str(web), "-mode", mode],
                            stderr=subprocess.DEVNULL)
    bots = None
    try:
        time.sleep(0.8)
        if surprise == "off":
            call(web, "/api/settings", {"surprise": False})
        bots = subprocess.Popen([f"{build}/tools/bot/gka-bot", "--port", str(port), "--clients", "4",
                                 "--seed", seed], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        results, phase, start, start_mode, ask_boss = [], None, None, None, False
        while len(results) < matches:
            snap = call(port, "/stats")
            if snap["phase"] != phase:
                phase = snap["phase"]
                if phase == "fighting":
                    start, start_mode = time.monotonic(), snap["mode"]
                elif phase == "ended" and start is not None:
                    results.append({"startMode": start_mode, "endMode": snap["mode"],
                                    "seconds": round(time.monotonic() - start, 2),
                                    "winner": snap.get("winnerName", "")})
                    print(json.dumps(results[-1]), flush=True)
                    start, ask_boss = None, mode == "boss"
            if ask_boss and phase == "countdown":
                call(port, "/mode", {"mode": "boss"})
                ask_boss = False
            time.sleep(0.05)
        seconds = [r["seconds"] for r in results]
        print(f"{len(seconds)} matches: median {statistics.median(seconds):.1f} s, "
              f"min {min(seconds):.1f}, max {max(seconds):.1f}")
    finally:
        if bots:
            bots.terminate()
            bots.wait()
        host.terminate()
        host.wait()


main()
