// The phone controller page in a real headless Chromium (Debian's), served
// by the real host program: joining, steering, attacking, rejoining after
// the host restarts (or is stopped and started again), and two children
// seeing one match through to its end.
//
// Usage: node controller_page_test.mjs <host program> [chromium]
// GKA_SCREENSHOT_DIR=<dir> also writes phone-size screenshots there.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { createSocket } from "node:dgram";
import { join } from "node:path";
import { chromium } from "playwright-core";

const hostProgram = process.argv[2] || process.env.GKA_HOST_PROGRAM;
const browserProgram = process.argv[3] || process.env.GKA_CHROMIUM || "/usr/bin/chromium";
const screenshotDir = process.env.GKA_SCREENSHOT_DIR || "";
assert.ok(hostProgram, "usage: node controller_page_test.mjs <host program> [chromium]");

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

function freeTcpPort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function freeUdpPort() {
  return new Promise((resolve) => {
    const socket = createSocket("udp4");
    socket.bind(0, "127.0.0.1", () => {
      const { port } = socket.address();
      socket.close(() => resolve(port));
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
    const { ws, udp, web } = this.ports;
    this.child = spawn(hostProgram, ["-headless", "-port", String(ws), "-udp-port", String(udp), "-web-port", String(web)], {
      env: { ...process.env, GLOAMFIN_BEACON_TARGET: "127.255.255.255" },
      stdio: ["ignore", "ignore", "pipe"],
    });
    this.exited = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.stderr.on("data", (chunk) => { this.log += chunk; });
    await eventually("the web port to answer", async () => (await fetch(this.webUrl("/config.json"))).ok);
    await eventually("the game port to answer", async () => (await fetch(this.gameUrl("/health"))).ok);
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
  const host = new Host({ ws: await freeTcpPort(), udp: await freeUdpPort(), web: await freeTcpPort() });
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
});

// A phone: its own storage, a portrait screen, touch and a mouse.
async function openPhone(host, viewport = { width: 390, height: 844 }) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: 2, hasTouch: true });
  const page = await context.newPage();
  page.on("pageerror", (error) => { page.lastError = error; });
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

async function shoot(page, name) {
  if (screenshotDir) await page.screenshot({ path: join(screenshotDir, `page-${name}.png`) });
}

async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test("a child joins, steers, attacks, and comes back as the same player after a host restart", async () => {
  const host = await startHost();
  const page = await openPhone(host);
  await shoot(page, "join-portrait");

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
  assert.match(await page.textContent("#banner"), /Reconnecting/);
  await host.start();
  const back = await eventually("the player back in /stats", () => host.player(id), 30000);
  assert.equal(back.name, "Mia");
  assert.equal(back.specie, "embercub");
  assert.equal(back.element, "water");
  await eventually("the notice to go", async () => !(await page.isVisible("#banner")));

  // Stopped on purpose, the host tells the phones the game has ended; they
  // still come back when it is started again.
  await host.end();
  await eventually("the game-ended notice", async () => /game has ended/.test(await page.textContent("#banner")));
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

  // The grown-up takes the player out: it stays out, whatever the page
  // tries, until the grown-up lets it back in.
  const grownUp = (path) => fetch(host.webUrl(path), {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ playerId: id }),
  });
  assert.equal((await grownUp("/api/remove")).status, 200);
  await eventually("the player gone", async () => (await host.player(id)) === undefined);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  assert.equal(await host.player(id), undefined);
  assert.equal((await grownUp("/api/let-back-in")).status, 200);
  if (await page.isVisible("#play")) await page.click("#play");
  await eventually("the player back once let back in", () => host.player(id), 15000);

  // Landscape, as a phone turned sideways.
  await page.setViewportSize({ width: 844, height: 390 });
  await shoot(page, "play-landscape");
  assert.equal(page.lastError, undefined);
  await page.context().close();
});

test("two children see the countdown and the winner", { timeout: 240000 }, async () => {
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
  // The match runs to its time limit; the leader wins.
  const ended = await eventually("the match to end", async () => {
    const stats = await host.stats();
    return stats.phase === "ended" && stats.winnerName ? stats : null;
  }, 150000);
  for (const [page, id] of [[first, firstId], [second, secondId]]) {
    const phase = await eventually("the winner on the page", async () => {
      const text = await page.textContent("#phase");
      return /wins!|You win!/.test(text) ? text : null;
    });
    if (ended.winnerId === id) assert.match(phase, /You win!/);
    else assert.match(phase, new RegExp(`${ended.winnerName} wins!`));
  }
  await shoot(first, "winner-portrait");
  for (const page of [first, second]) assert.equal(page.lastError, undefined);
});
