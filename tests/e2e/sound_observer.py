"""Plays a match against the real host and notes when each sound is due.

Usage: sound_observer.py PORT BOT_PROGRAM OUT_FILE

Watches every snapshot on a display connection and writes, with the system
clock's time of the snapshot that carried each:
  quiet FROM TO      nothing may sound (the warm-up, nobody acting)
  clip NAME AT       the clip NAME must start at AT (a join; the first shot,
                     hit and knock-out of a scripted duel, and its winner)
  busy FROM TO       eight players fire at once: nothing may clip
"""
import asyncio
import json
import subprocess
import sys
import time

import websockets

port, bot_program, out_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
url = f"ws://127.0.0.1:{port}/ws"
notes = []


def note(*fields):
    notes.append(" ".join(str(field) for field in fields))
    print("observer:", notes[-1], flush=True)


class Watch:
    """The display's view: each snapshot with the time it came."""

    def __init__(self, ws):
        self.ws = ws
        self.last = None
        self.last_event = 0
        self.shots = set()

    async def next(self):
        message = await self.ws.recv()
        now = time.time()
        snap = json.loads(message)
        if snap.get("type") != "ARENA_STATE":
            return await self.next()
        self.last = snap
        fresh = [e for e in snap.get("recentEvents", []) if e["id"] > self.last_event]
        self.last_event = max([self.last_event] + [e["id"] for e in fresh])
        new_shots = [p for p in snap["projectiles"] if p["id"] not in self.shots]
        self.shots = {p["id"] for p in snap["projectiles"]}
        return now, snap, fresh, new_shots

    async def until(self, wanted, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            got = await asyncio.wait_for(self.next(), deadline - time.time())
            if wanted(*got):
                return got
        raise TimeoutError("not seen in time")


async def drain(ws):
    """Reads a controller's snapshots: a client that stops reading is
    dropped by the host as stalled."""
    try:
        async for _ in ws:
            pass
    except websockets.ConnectionClosed:
        pass


def bots(count, prefix):
    return subprocess.Popen([bot_program, "--port", str(port), "--clients", str(count),
                             "--prefix", prefix, "--duration", "0"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


async def main():
    async with websockets.connect(url + "?role=overlay", max_size=None) as display:
        watch = Watch(display)
        await watch.next()
        # The warm-up, nobody there.
        start = time.time()
        await watch.until(lambda now, *_: now - start > 2.5, 10)
        note("quiet", start + 0.2, time.time())

        # One child joins and does nothing: a chime, then quiet.
        async with websockets.connect(url + "?role=android_controller") as kid:
            kid_drain = asyncio.create_task(drain(kid))
            await kid.send(json.dumps({"type": "JOIN_ARENA", "playerId": "idle-kid",
                                       "playerName": "Idle", "specie": "sparkit",
                                       "element": "grass"}))
            joined, *_ = await watch.until(
                lambda now, snap, *_: any(p["id"] == "idle-kid" for p in snap["players"]), 10)
            note("clip", "join", joined)
            await watch.until(lambda now, *_: now - joined > 3, 10)
            note("quiet", joined + 0.8, time.time())
            await kid.send(json.dumps({"type": "LEAVE_ARENA", "playerId": "idle-kid"}))
        await watch.until(lambda now, snap, *_: not snap["players"], 10)

        # Two scripted children duel to a winner: "ace" shoots, "pal" stands.
        async with websockets.connect(url + "?role=android_controller") as ace, \
                websockets.connect(url + "?role=android_controller") as pal:
            drains = [asyncio.create_task(drain(ws)) for ws in (ace, pal)]
            for ws, pid, element in ((ace, "ace", "fire"), (pal, "pal", "water")):
                await ws.send(json.dumps({"type": "JOIN_ARENA", "playerId": pid,
                                          "playerName": pid, "specie": "sparkit",
                                          "element": element}))
            fight, *_ = await watch.until(lambda now, snap, *_: snap["phase"] == "fighting", 20)
            # Past the sound of the fight's start.
            await watch.until(lambda now, *_: now - fight > 1, 5)
            wanted = {"shot": None, "hit": None, "ko": None, "winner": None}

            def look(now, snap, fresh, new_shots):
                if new_shots and wanted["shot"] is None:
                    wanted["shot"] = ("shot_fire", now)
                for event in fresh:
                    if event["kind"] == "damage" and event.get("value", 0) > 0:
                        wanted["hit"] = wanted["hit"] or ("hit", now)
                    if event["kind"] == "ko":
                        wanted["ko"] = wanted["ko"] or ("ko", now)
                    if event["kind"] == "match_end" and event.get("value", 0) == 1:
                        wanted["winner"] = wanted["winner"] or ("winner", now)
                return True

            deadline = time.time() + 120
            while wanted["winner"] is None and time.time() < deadline:
                # Turn towards pal (the aim follows the facing), stop, shoot;
                # one shot a second, so each one's sounds stand apart.
                players = {p["id"]: p for p in watch.last["players"]}
                if "ace" in players and "pal" in players:
                    dx = players["pal"]["x"] - players["ace"]["x"]
                    dy = players["pal"]["y"] - players["ace"]["y"]
                    length = max(1.0, (dx * dx + dy * dy) ** 0.5)
                    await ace.send(json.dumps({"type": "INPUT_MOVE", "playerId": "ace",
                                               "dx": dx / length, "dy": dy / length}))
                    await watch.until(look, 5)
                    await ace.send(json.dumps({"type": "INPUT_MOVE", "playerId": "ace",
                                               "dx": 0, "dy": 0}))
                    await ace.send(json.dumps({"type": "INPUT_ATTACK", "playerId": "ace"}))
                pause = time.time()
                await watch.until(lambda now, *got: look(now, *got) and now - pause > 0.9, 5)
            if wanted["winner"] is None:
                raise TimeoutError(f"no winner: {wanted}")
            for clip, at in wanted.values():
                note("clip", clip, at)
            # Gone without a word, they would wait 15 s for a return.
            for ws, pid in ((ace, "ace"), (pal, "pal")):
                await ws.send(json.dumps({"type": "LEAVE_ARENA", "playerId": pid}))
        await watch.until(lambda now, snap, *_: not snap["players"], 10)

        # Eight at once.
        fleet = bots(8, "crowd")
        try:
            fighting, *_ = await watch.until(lambda now, snap, *_: snap["phase"] == "fighting", 30)
            await watch.until(lambda now, *_: now - fighting > 6, 20)
            note("busy", fighting, time.time())
        finally:
            fleet.terminate()
            fleet.wait()

    with open(out_path, "w") as out:
        out.write("\n".join(notes) + "\n")


asyncio.run(main())
