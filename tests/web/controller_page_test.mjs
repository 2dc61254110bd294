// The phone controller page in a real headless Chromium (Debian's), served
// by the real host program: joining, steering, attacking, rejoining after
// the host restarts (or is stopped and started again), a grown-up taking a
// child out or keeping new ones out, the first screen's fit, an evolution,
// two children seeing one match through to its end (with a change of
// creature and a reload on the way), and the page's own work in a fight.
//
// Usage: node controller_page_test.mjs <host program> [chromium] [bot program]
// GKA_SCREENSHOT_DIR=<dir> also writes phone-size screenshots there.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import { chromium } from "playwright-core";

const hostProgram = process.argv[2] || process.env.GKA_HOST_PROGRAM;
const browserProgram = process.argv[3] || process.env.GKA_CHROMIUM || "/usr/bin/chromium";
const botProgram = process.argv[4] || process.env.GKA_BOT_PROGRAM || "";
const screenshotDir = process.env.GKA_SCREENSHOT_DIR || "";
assert.ok(hostProgram, "usage: node controller_page_test.mjs <host program> [chromium] [bot program]");

const holdPortsScript = fileURLToPath(new URL("../support/hold_ports.py", import.meta.url));
const portHolders = [];
// A host starts in well under a second; a loaded two-core machine running
// a browser beside other tests can take many times that.
const hostStartTimeMs = 60000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for `condition` (which may be async) to give a true value; generous,
// since a loaded two-core machine is slow, and never a fixed sleep.
async function eventually(what, condition, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await condition();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(50);
  }
  assert.fail(`timed out waiting for ${what} (last: ${last})`);
}

// Two TCP ports held for the rest of the run by a helper process (see
// tests/support/hold_ports.py): the game's and the page's.
function heldTcpPorts() {
  const holder = spawn("/usr/bin/python3", [holdPortsScript, "2"], { stdio: ["pipe", "pipe", "inherit"] });
  portHolders.push(holder);
  return new Promise((resolve, reject) => {
    let line = "";
    holder.once("error", reject);
    holder.once("exit", (code) => reject(new Error(`the port holder ended (${code})`)));
    holder.stdout.on("data", (chunk) => {
      line += chunk;
      if (line.includes("\n")) resolve(line.trim().split(" ").map(Number));
    });
  });
}

// The real host, headless, on the given ports; beacons stay on loopback.
class Host {
  constructor(ports) {
    this.ports = ports;
    this.log = "";
  }

  async start() {
    const { ws, web } = this.ports;
    // Discovery is not under test here: the system picks its port.
    this.child = spawn(hostProgram, ["-headless", "-port", String(ws), "-udp-port", "0", "-web-port", String(web)], {
      env: { ...process.env, GLOAMFIN_BEACON_TARGET: "127.255.255.255" },
      stdio: ["ignore", "ignore", "pipe"],
    });
    this.exited = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.stderr.on("data", (chunk) => { this.log += chunk; });
    // Should the host end (a port it could not take), the failure shows its log.
    const answering = async (url) => {
      assert.equal(this.child.exitCode, null, `the host ended: ${this.log}`);
      return (await fetch(url)).ok;
    };
    await eventually("the web port to answer", () => answering(this.webUrl("/config.json")), hostStartTimeMs);
    await eventually("the game port to answer", () => answering(this.gameUrl("/health")), hostStartTimeMs);
  }

  async stop() {
    if (!this.child || this.child.exitCode !== null) return;
    this.child.kill("SIGKILL");
    await this.exited;
  }

  // Asks the host to stop, as Ctrl+C does: it ends the game for the phones.
  async end() {
    this.child.kill("SIGTERM");
    assert.equal(await this.exited, 0, this.log);
  }

  webUrl(path) { return `http://127.0.0.1:${this.ports.web}${path}`; }
  gameUrl(path) { return `http://127.0.0.1:${this.ports.ws}${path}`; }

  async stats() {
    const answer = await fetch(this.gameUrl("/stats"));
    return answer.json();
  }

  async player(id) {
    return (await this.stats()).players.find((p) => p.id === id);
  }
}

const hosts = [];
async function startHost() {
  const [ws, web] = await heldTcpPorts();
  const host = new Host({ ws, web });
  hosts.push(host);
  await host.start();
  return host;
}

// Playwright gives every launch a fresh profile of its own (and passes
// --headless, and --no-sandbox where needed).
const browser = await chromium.launch({
  executablePath: browserProgram,
  headless: true,
  args: [
    "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync",
  ],
});

after(async () => {
  await browser.close();
  for (const host of hosts) await host.stop();
  for (const holder of portHolders) holder.stdin.end();
});

// A phone: its own storage, a portrait screen, touch and a mouse.
async function openPhone(host, viewport = { width: 390, height: 844 }) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: 2, hasTouch: true });
  const page = await context.newPage();
  page.on("pageerror", (error) => { page.lastError = error; });
  page.received = 0;
  page.on("websocket", (socket) => socket.on("framereceived", () => { ++page.received; }));
  await page.goto(host.webUrl("/"));
  await page.waitForSelector("#play:not([disabled])");
  return page;
}

async function joinGame(page, name, specie, element) {
  await page.fill("#name", name);
  await page.click(`.creature[data-specie="${specie}"]`);
  await page.click(`.element[data-element="${element}"]`);
  await page.click("#play");
  return page.evaluate(() => localStorage.getItem("gka.playerId"));
}

// Bars slide to a new value: a shot waits until they are there.
async function shoot(page, name) {
  if (!screenshotDir) return;
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((running) => running instanceof CSSTransition).map((running) => running.finished.catch(() => {}))));
  await page.screenshot({ path: join(screenshotDir, `page-${name}.png`) });
}

// One of the grown-up's buttons, as the grown-up's page presses it.
async function grownUp(host, action, body) {
  const answer = await fetch(host.webUrl("/api/" + action), {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
  });
  assert.equal(answer.status, 200, await answer.text());
}

async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test("a child joins, steers, attacks, and comes back as the same player after a host restart", async () => {
  const host = await startHost();
  const page = await openPhone(host);
  await shoot(page, "join-portrait");

  // The element buttons are the host's list, in the host's colours.
  const config = await (await fetch(host.webUrl("/config.json"))).json();
  const rgb = (hex) => "rgb(" + [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)).join(", ") + ")";
  assert.deepEqual(
    await page.$$eval(".element", (buttons) => buttons.map((b) => [b.dataset.element, b.style.backgroundColor])),
    config.elements.map(({ name, color }) => [name, rgb(color)]));

  const id = await joinGame(page, "Mia", "embercub", "water");
  assert.match(id, /^web-[0-9a-f]{16}$/);
  const joined = await eventually("the player in /stats", () => host.player(id));
  assert.equal(joined.name, "Mia");
  assert.equal(joined.specie, "embercub");
  assert.equal(joined.element, "water");
  await eventually("the page to show the player", async () => (await page.textContent("#hp-text")) === "100");
  assert.equal(await page.textContent("#me-name"), "Mia");
  await shoot(page, "play-portrait");

  // A drag to the right on the stick moves the creature right; letting go stops it.
  const stick = await centreOf(page, "#stick-zone");
  const startX = (await host.player(id)).x;
  await page.mouse.move(stick.x, stick.y);
  await page.mouse.down();
  await page.mouse.move(stick.x + 60, stick.y, { steps: 6 });
  await eventually("the player to move right", async () => (await host.player(id)).x > startX + 20);
  await page.mouse.up();
  await eventually("the player to stop", async () => Math.abs((await host.player(id)).vx) < 1);

  // The attack button fires a shot of this player's.
  const attack = await centreOf(page, "#attack");
  await page.mouse.move(attack.x, attack.y);
  await page.mouse.down();
  await eventually("a projectile of the player", async () =>
    (await host.stats()).projectiles.some((shot) => shot.ownerId === id), 10000);
  await page.mouse.up();

  // The host goes away: the page says so, and rejoins by itself once it is back.
  await host.stop();
  await eventually("the reconnecting notice", () => page.isVisible("#banner"));
  assert.equal(await page.textContent("#banner-text"), "Reconnecting…");
  await host.start();
  const back = await eventually("the player back in /stats", () => host.player(id), 30000);
  assert.equal(back.name, "Mia");
  assert.equal(back.specie, "embercub");
  assert.equal(back.element, "water");
  await eventually("the notice to go", async () => !(await page.isVisible("#banner")));

  // Stopped on purpose, the host tells the phones the game has ended: the
  // page drops the match it showed and keeps saying so while it redials a
  // host that is not there, then comes back when it is started again.
  await host.end();
  const ended = "The game has ended. It will come back when the game starts again.";
  await eventually("the game-ended notice", async () => (await page.textContent("#banner-text")) === ended);
  assert.equal(await page.textContent("#phase"), "");
  await sleep(2500);
  assert.equal(await page.textContent("#banner-text"), ended);
  await host.start();
  await eventually("the player back after the new start", () => host.player(id), 30000);
  await eventually("the notice to go again", async () => !(await page.isVisible("#banner")));

  // A reload goes straight back into the game as the same player.
  await page.reload();
  await eventually("the game screen after a reload", () => page.isVisible("#game"));
  await eventually("the player still in /stats", async () => (await host.player(id))?.name === "Mia");
  // Until the reloaded page has seen its player in a snapshot of its own
  // link it keeps asking to join, and would bring a removed player back.
  await eventually("the reloaded page to see its player", () =>
    page.evaluate(() => document.body.dataset.playerState !== undefined));

  // Landscape, as a phone turned sideways.
  await page.setViewportSize({ width: 844, height: 390 });
  await shoot(page, "play-landscape");
  assert.equal(page.lastError, undefined);
  await page.context().close();
});

test("a child the grown-up took out stays out until let back in, and a locked game lets only known children in", async () => {
  const host = await startHost();
  const page = await openPhone(host);
  let dials = 0;
  page.on("websocket", () => { ++dials; });
  const id = await joinGame(page, "Mia", "embercub", "water");
  await eventually("the player in /stats", () => host.player(id));

  // Taken out: the phone says so and does not dial again by itself.
  await grownUp(host, "remove", { playerId: id });
  const removed = "A grown-up took you out of the game.";
  await eventually("the removed notice", async () => (await page.textContent("#banner-text")) === removed);
  assert.ok(await page.isVisible("#retry"));
  const dialsWhenRemoved = dials;
  await sleep(2500);
  assert.equal(dials, dialsWhenRemoved);
  assert.equal(await host.player(id), undefined);
  // Trying again before the grown-up lets the child back in changes nothing.
  await page.click("#retry");
  await eventually("the removed notice again", async () => dials > dialsWhenRemoved &&
    (await page.textContent("#banner-text")) === removed && page.isVisible("#retry"));
  assert.equal(await host.player(id), undefined);
  await grownUp(host, "let-back-in", { playerId: id });
  await page.click("#retry");
  await eventually("the player back after trying again", () => host.player(id));
  await eventually("the notice to go", async () => !(await page.isVisible("#banner")));

  // No new players: a new phone is told so and keeps asking quietly; the
  // known one comes back after a reload; once unlocked the new one gets in.
  await grownUp(host, "lock", { locked: true });
  const stranger = await openPhone(host);
  let strangerDials = 0;
  stranger.on("websocket", () => { ++strangerDials; });
  const strangerId = await joinGame(stranger, "Ned", "sparkit", "fire");
  const locked = "The game is not taking new players right now.";
  await eventually("the locked notice", async () => (await stranger.textContent("#banner-text")) === locked);
  assert.equal(await stranger.isVisible("#retry"), false);
  await eventually("the stranger asking again", () => strangerDials >= 2, 10000);
  assert.equal(await stranger.textContent("#banner-text"), locked);
  assert.equal(await host.player(strangerId), undefined);
  await page.reload();
  await eventually("the known child back while locked", async () => (await host.player(id)) &&
    (await page.textContent("#hp-text")) !== "");
  await grownUp(host, "lock", { locked: false });
  await eventually("the stranger in once unlocked", () => host.player(strangerId), 15000);
  await eventually("the locked notice to go", async () => !(await stranger.isVisible("#banner")));
  for (const phone of [page, stranger]) assert.equal(phone.lastError, undefined);
  await page.context().close();
  await stranger.context().close();
});

test("a phone's first screen shows every power above Play, and every name whole", async () => {
  const host = await startHost();
  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
    const page = await openPhone(host, viewport);
    const view = await page.evaluate(() => {
      const play = document.getElementById("play").getBoundingClientRect();
      const powers = [...document.querySelectorAll(".element")].map((button) => button.getBoundingClientRect());
      // A name broken inside a word, or cut, has more lines than words or is
      // wider than its box.
      const badNames = [...document.querySelectorAll(".creature span, .element")].filter((label) => {
        const range = document.createRange();
        range.selectNodeContents(label);
        const lines = new Set([...range.getClientRects()].map((line) => Math.round(line.top))).size;
        return lines > label.textContent.split(" ").length || label.scrollWidth > label.clientWidth;
      }).map((label) => label.textContent);
      return { scrolled: window.scrollY, powers: powers.length, lowest: Math.max(...powers.map((box) => box.bottom)),
               playTop: play.top, badNames, creatures: document.querySelectorAll(".creature").length };
    });
    assert.equal(view.scrolled, 0);
    assert.equal(view.powers, 10);
    assert.ok(view.creatures > 40, JSON.stringify(view));
    assert.deepEqual(view.badNames, [], JSON.stringify(viewport));
    // Upright, Play spans the bottom: the powers are all above it.
    if (viewport.height > viewport.width) assert.ok(view.lowest <= view.playTop, JSON.stringify(view));
    assert.equal(page.lastError, undefined);
    await page.context().close();
  }
});

test("a creature that digs up the red mound evolves, and the phone says so", async () => {
  const host = await startHost();
  const page = await openPhone(host);
  const id = await joinGame(page, "Mia", "sparkit", "water");
  await eventually("the page to show the player", async () => (await page.textContent("#hp-text")) === "100");
  // Alone, the child plays in the warm-up. Along the bottom wall only the
  // red mound is in reach: down to the wall, then right until it is.
  const hold = async (keys, until) => {
    for (const key of keys) await page.keyboard.down(key);
    try {
      await eventually(`${keys} to get there`, until);
    } finally {
      for (const key of keys) await page.keyboard.up(key);
    }
  };
  await hold(["ArrowDown"], async () => (await host.player(id)).y > 660);
  await hold(["ArrowDown", "ArrowRight"], async () => (await host.player(id)).x > 1040);
  await eventually("the player to stop at the red mound", async () => {
    const me = await host.player(id);
    if (Math.abs(me.vx) > 1) return false;
    if (me.nearMoundKind === "red") return true;
    await hold([me.x < 1108 ? "ArrowRight" : "ArrowLeft"], async () => true);
    return false;
  });
  await page.keyboard.press("Space");
  await eventually("the evolution in /stats", async () => (await host.player(id)).specie === "boltail");
  await eventually("the message on the phone", async () => (await page.textContent("#toast")) === "You evolved into Boltail!");
  assert.equal(await page.textContent("#me-specie"), "boltail");
  await shoot(page, "evolved-portrait");

  // The page goes on as the evolved creature, also after a reload.
  await page.reload();
  await eventually("the page back", async () => (await page.textContent("#hp-text")) !== "");
  await sleep(500);
  assert.equal((await host.player(id)).specie, "boltail");
  assert.equal(page.lastError, undefined);
  await page.context().close();
});

test("two children see the countdown, change creature mid-fight, and see the winner and their places", { timeout: 240000 }, async () => {
  const host = await startHost();
  const first = await openPhone(host);
  const second = await openPhone(host, { width: 844, height: 390 });
  await shoot(second, "join-landscape");
  const firstId = await joinGame(first, "Ada", "sparkit", "electric");
  const secondId = await joinGame(second, "Ben", "drizzlet", "fire");
  assert.notEqual(firstId, secondId);

  for (const page of [first, second]) {
    await eventually("the countdown on both pages", async () =>
      /Get ready… \d/.test(await page.textContent("#phase")), 20000);
  }

  // A new creature and power mid-fight: the player stays in the match (a
  // leave would drop a match of two back to waiting).
  await eventually("the fight", async () => (await host.stats()).phase === "fighting", 20000);
  await first.click("#leave");
  await first.click('.creature[data-specie="embercub"]');
  await first.click('.element[data-element="ice"]');
  await first.click("#play");
  await eventually("the new creature in /stats", async () => (await host.player(firstId))?.specie === "embercub");
  assert.equal((await host.player(firstId)).element, "ice");
  assert.equal((await host.stats()).phase, "fighting");
  await eventually("the new creature on the phone", async () => (await first.textContent("#me-specie")) === "embercub");

  // Ada runs into a wall until she loses a heart; a reload keeps her, with
  // that heart lost, in the running match.
  await first.keyboard.down("ArrowLeft");
  await eventually("a heart lost on the wall", async () => (await host.player(firstId)).hearts === 2, 30000);
  await first.keyboard.up("ArrowLeft");
  await first.reload();
  await eventually("the reloaded page to show its player", async () =>
    (await first.locator("#hearts span").count()) === 3 && (await first.textContent("#me-name")) === "Ada");
  assert.equal(await first.locator("#hearts span.lost").count(), 1);
  assert.equal((await host.player(firstId)).hearts, 2);
  assert.equal((await host.stats()).phase, "fighting");

  // The match runs to its time limit; Ben, with more hearts, wins.
  const ended = await eventually("the match to end", async () => {
    const stats = await host.stats();
    return stats.phase === "ended" && stats.winnerName ? stats : null;
  }, 150000);
  assert.equal(ended.winnerId, secondId);
  for (const [page, id] of [[first, firstId], [second, secondId]]) {
    const phase = await eventually("the winner on the page", async () => {
      const text = await page.textContent("#phase");
      return /wins!|You win!/.test(text) ? text : null;
    });
    if (ended.winnerId === id) assert.match(phase, /You win!/);
    else assert.match(phase, new RegExp(`${ended.winnerName} wins!`));
    // The winner came first, the other second, and both see both places.
    const place = ended.winnerId === id ? "You came 1st" : "You came 2nd";
    await eventually("the place on the page", async () => (await page.textContent("#result-place")) === place);
    assert.deepEqual(await page.locator("#result-list .result-where").allTextContents(), ["1st", "2nd"]);
    assert.equal(await page.textContent("#result-list .mine .result-where"), place.slice(-3));
  }
  await shoot(first, "winner-portrait");
  await shoot(second, "ranking-landscape");
  for (const page of [first, second]) assert.equal(page.lastError, undefined);
});

// Counts the page's DOM changes (each callback is one task that touched the
// DOM) and the messages its link to the game hands the page's thread.
async function watchPageWork(page) {
  await page.evaluate(() => {
    window.work = { domChanges: 0, linkMessages: 0 };
    new MutationObserver(() => { ++window.work.domChanges; })
      .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    link.addEventListener("message", () => { ++window.work.linkMessages; });
  });
  return () => page.evaluate(() => ({ ...window.work }));
}

async function mainThreadMetrics(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
}

test("the page does no work for snapshots that change nothing, also with 7 others fighting", { skip: !botProgram, timeout: 120000 }, async () => {
  const host = await startHost();
  const page = await openPhone(host);
  const id = await joinGame(page, "Mia", "sparkit", "fire");
  await eventually("the page to show the player", async () => (await page.textContent("#hp-text")) === "100");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const pageWork = await watchPageWork(page);

  // Alone in the warm-up, every snapshot says the same: the page's thread
  // hears nothing of them, and makes no DOM change, no style and no layout.
  await sleep(500);
  const quietStart = await mainThreadMetrics(cdp);
  const quietWork = await pageWork();
  const quietSnapshots = page.received;
  await eventually("40 more snapshots", () => page.received >= quietSnapshots + 40);
  const quietEnd = await mainThreadMetrics(cdp);
  const quietEndWork = await pageWork();
  const quiet = {
    linkMessages: quietEndWork.linkMessages - quietWork.linkMessages,
    domChanges: quietEndWork.domChanges - quietWork.domChanges,
    layouts: quietEnd.LayoutCount - quietStart.LayoutCount,
    styles: quietEnd.RecalcStyleCount - quietStart.RecalcStyleCount,
  };
  console.log("alone in the warm-up, over 40 snapshots:", JSON.stringify(quiet));

  // Seven bots join and fight; the page runs as on a cheap phone.
  const bots = spawn(botProgram, ["--port", String(host.ports.ws), "--clients", "7"], { stdio: "ignore" });
  try {
    await eventually("the fight", async () => (await page.getAttribute("#phase", "data-phase")) === "fighting", 30000);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 6 });
    const start = await mainThreadMetrics(cdp);
    const startWork = await pageWork();
    const startSnapshots = page.received;
    await sleep(10000);
    const end = await mainThreadMetrics(cdp);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    const seconds = end.Timestamp - start.Timestamp;
    const share = (key) => ((100 * (end[key] - start[key])) / seconds).toFixed(1) + " %";
    const endWork = await pageWork();
    const fight = {
      snapshots: page.received - startSnapshots,
      linkMessages: endWork.linkMessages - startWork.linkMessages,
      domChanges: endWork.domChanges - startWork.domChanges,
      layouts: end.LayoutCount - start.LayoutCount,
      styles: end.RecalcStyleCount - start.RecalcStyleCount,
    };
    console.log(`fighting with 7 bots at 6x throttling over ${seconds.toFixed(1)} s: main thread busy ${share("TaskDuration")}` +
      ` (script ${share("ScriptDuration")}, layout ${share("LayoutDuration")}, style ${share("RecalcStyleDuration")}),`,
      JSON.stringify(fight));
    assert.deepEqual(quiet, { linkMessages: 0, domChanges: 0, layouts: 0, styles: 0 });
    // A layout needs a change in the DOM first; nothing on the page lays
    // out by itself (no width transition, no forced layout).
    assert.ok(fight.layouts <= fight.domChanges, JSON.stringify(fight));
    assert.ok(await host.player(id));
  } finally {
    bots.kill("SIGTERM");
  }
  assert.equal(page.lastError, undefined);
  await page.context().close();
});
