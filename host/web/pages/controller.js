// The phone controller: pick a name, an element and a creature, then steer
// with the stick and fire with the buttons. Its link to the game (the
// WebSocket to the host's game port on the host name this page came from)
// runs on a thread of its own, in controller-link.js: snapshots come 20 times
// a second, and this thread hears only of what changes on screen.
"use strict";

const MOVE_INTERVAL_MS = 50;      // at most 20 moves a second
const ATTACK_REPEAT_MS = 220;     // holding the button keeps firing

const $ = (id) => document.getElementById(id);

// Storage may be refused (private browsing): then nothing is remembered.
const store = {
  get(key) { try { return localStorage.getItem(key); } catch { return null; } },
  set(key, value) { try { localStorage.setItem(key, value); } catch { /* not kept */ } },
};

function newPlayerId() {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  return "web-" + Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

const playerId = store.get("gka.playerId") || newPlayerId();
store.set("gka.playerId", playerId);

const state = {
  species: [],
  elements: [],         // {name, color}: the host's list, in the display's colours
  wsPort: 0,
  name: store.get("gka.name") || "",
  specie: store.get("gka.specie") || "",
  element: store.get("gka.element") || "",
  // What the player is in the arena: the creature picked, or what it evolved into.
  playingAs: store.get("gka.playingAs") || "",
  joined: false,         // the child pressed Play and has not been sent back
};

const link = new Worker("/controller-link.js");

function spriteUrl(specie) { return "/sprites/" + encodeURIComponent(specie) + ".png"; }
function setSprite(element, specie) { element.style.backgroundImage = "url(" + spriteUrl(specie) + ")"; }
function speciesLabel(key) { return key.replace(/_/g, " "); }
function speciesName(key) { return speciesLabel(key).replace(/\b\w/g, (letter) => letter.toUpperCase()); }

// ---- what is on screen -------------------------------------------------

// The pieces of the screen the link keeps up to date, by name; the link
// sends a piece only when what it shows changes.
const show = {
  phase(text, phase) {
    const box = $("phase");
    box.textContent = text;
    box.dataset.phase = phase;
    box.classList.toggle("big", phase === "countdown" || phase === "ended");
  },
  specie(specie) {
    setSprite($("me-picture"), specie);
    $("me-specie").textContent = speciesLabel(specie);
  },
  hearts(hearts, most) {
    const box = $("hearts");
    box.replaceChildren();
    for (let i = 0; i < most; ++i) {
      const heart = document.createElement("span");
      heart.textContent = "♥";
      if (i >= hearts) heart.className = "lost";
      box.append(heart);
    }
  },
  // Bars are scaled, not resized, so that moving them needs no layout.
  hpShare(share) { $("hp-fill").style.transform = "scaleX(" + share + ")"; },
  hp(hp) { $("hp-text").textContent = String(hp); },
  rageShare(share) { $("rage-fill").style.transform = "scaleX(" + share + ")"; },
  rage(rage) { $("rage-text").textContent = String(rage); },
  ultReady(ready) { $("ultimate").classList.toggle("ready", ready); },
  playerState(playerState) { document.body.dataset.playerState = playerState; },
  banner(text, retry) {
    $("banner").hidden = !text;
    $("banner").classList.toggle("asks", retry);
    $("banner-text").textContent = text;
    $("retry").hidden = !retry;
  },
  result(place, rowsJson) {
    $("result").hidden = !place;
    $("result-place").textContent = place;
    const list = $("result-list");
    list.replaceChildren();
    for (const row of place ? JSON.parse(rowsJson) : []) {
      const item = document.createElement("li");
      item.classList.toggle("mine", row.mine);
      const where = document.createElement("span");
      where.className = "result-where";
      where.textContent = row.where;
      const name = document.createElement("span");
      name.className = "result-name";
      name.textContent = row.name;
      const figure = document.createElement("span");
      figure.className = "result-figure";
      figure.textContent = row.figure;
      item.append(where, name, figure);
      list.append(item);
    }
  },
};

// A short line that comes up and fades by itself, on the compositor.
function showToast(text) {
  const toast = $("toast");
  toast.textContent = text;
  toast.hidden = false;
  toast.getAnimations().forEach((running) => running.cancel());
  const fade = toast.animate([
    { opacity: 0, transform: "translate(-50%, 12px) scale(0.9)" },
    { opacity: 1, transform: "translate(-50%, 0) scale(1)", offset: 0.1 },
    { opacity: 1, transform: "translate(-50%, 0) scale(1)", offset: 0.85 },
    { opacity: 0, transform: "translate(-50%, -8px) scale(1)" },
  ], { duration: 3500, easing: "ease-out" });
  fade.onfinish = () => { toast.hidden = true; };
}

// ---- first screen -----------------------------------------------------

function pick(group, button) {
  for (const other of group.children) other.setAttribute("aria-checked", other === button ? "true" : "false");
}

function buildChoices() {
  const creatures = $("creatures");
  creatures.replaceChildren();
  if (!state.species.includes(state.specie)) state.specie = state.species[0] || "sparkit";
  for (const key of state.species) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "creature";
    button.dataset.specie = key;
    button.setAttribute("role", "radio");
    button.setAttribute("aria-label", speciesLabel(key));
    const picture = document.createElement("div");
    picture.className = "sprite";
    setSprite(picture, key);
    const label = document.createElement("span");
    label.textContent = speciesLabel(key);
    button.append(picture, label);
    button.addEventListener("click", () => { state.specie = key; pick(creatures, button); });
    creatures.append(button);
    if (key === state.specie) pick(creatures, button);
  }

  const elements = $("elements");
  elements.replaceChildren();
  if (!state.elements.some(({ name }) => name === state.element)) {
    state.element = state.elements[0]?.name ?? "";
  }
  for (const { name, color } of state.elements) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "element";
    button.dataset.element = name;
    button.setAttribute("role", "radio");
    button.style.background = color;
    button.textContent = name;
    button.addEventListener("click", () => { state.element = name; pick(elements, button); });
    elements.append(button);
    if (name === state.element) pick(elements, button);
  }
}

function showScreen(name) {
  const playing = name === "game";
  document.body.classList.toggle("playing", playing);
  $("game").hidden = !playing;
  $("join").hidden = playing;
}

// The first screen. While the child is still in the game it changes the
// creature: the player stays in the arena until Play joins it anew.
function showJoinScreen(note) {
  showScreen("join");
  $("join-note").hidden = !note;
  $("join-note").textContent = note || "";
  $("name").value = state.name;
}

function leaveGame(note) {
  state.joined = false;
  store.set("gka.playing", "");
  showJoinScreen(note);
}

function changeCreature() {
  releaseAll();
  showJoinScreen("");
}

// Play on the first screen: join, or join anew with what was picked.
function play() {
  setPlayingAs(state.specie);
  enterGame();
}

// Straight back into the game after a reload or a restored tab, as the
// creature the player was (an evolved one too).
function resume() {
  if (!state.playingAs) setPlayingAs(state.specie);
  enterGame();
}

function enterGame() {
  const typed = $("name").value.trim().slice(0, 32);
  state.name = typed || "Player";
  store.set("gka.name", typed);
  store.set("gka.specie", state.specie);
  store.set("gka.element", state.element);
  if (!state.joined) {
    state.joined = true;
    store.set("gka.playing", "1");
  }
  $("name").blur();
  showScreen("game");
  $("me-name").textContent = state.name;
  link.postMessage({ type: "join", name: state.name, playingAs: state.playingAs, element: state.element });
}

function setPlayingAs(specie) {
  state.playingAs = specie;
  store.set("gka.playingAs", specie);
}

// ---- the link to the game ---------------------------------------------

// Input for the game: the link sends it at once.
function send(message) { link.postMessage({ type: "send", message }); }

async function loadConfig() {
  try {
    const answer = await fetch("/config.json", { cache: "no-store" });
    if (!answer.ok) return false;
    const config = await answer.json();
    state.wsPort = config.wsPort;
    state.species = config.species || [];
    state.elements = config.elements || [];
    return true;
  } catch {
    return false;  // the host is restarting: keep what we knew
  }
}

// What the link tells: pieces of the screen that changed, then what to do.
link.onmessage = ({ data }) => {
  for (const piece in data.show) show[piece](...data.show[piece]);
  if (data.evolved) {
    setPlayingAs(data.evolved);
    showToast("You evolved into " + speciesName(data.evolved) + "!");
  }
  if (data.release || data.left) releaseAll();
  if (data.left) leaveGame(data.left);
};

document.addEventListener("visibilitychange", () => {
  if (document.visibilityState !== "visible") return;
  releaseAll();
  link.postMessage({ type: "pageVisible" });
});

// ---- the stick and the buttons -----------------------------------------

const move = { dx: 0, dy: 0, sentDx: 0, sentDy: 0, lastSentAt: 0, timer: 0 };

function sendMoveNow() {
  move.timer = 0;
  if (move.dx === move.sentDx && move.dy === move.sentDy) return;
  move.sentDx = move.dx;
  move.sentDy = move.dy;
  move.lastSentAt = performance.now();
  send({ type: "INPUT_MOVE", playerId, dx: move.dx, dy: move.dy });
}

// Sends when the direction changes, at most every MOVE_INTERVAL_MS; a
// release goes out at once.
function steer(dx, dy) {
  move.dx = Math.round(dx * 100) / 100;
  move.dy = Math.round(dy * 100) / 100;
  const released = move.dx === 0 && move.dy === 0;
  const wait = MOVE_INTERVAL_MS - (performance.now() - move.lastSentAt);
  if (released || wait <= 0) {
    clearTimeout(move.timer);
    sendMoveNow();
  } else if (!move.timer) {
    move.timer = setTimeout(sendMoveNow, wait);
  }
}

const stick = { pointer: null, x: 0, y: 0, radius: 70 };

function stickMoved(clientX, clientY) {
  let dx = (clientX - stick.x) / stick.radius;
  let dy = (clientY - stick.y) / stick.radius;
  const length = Math.hypot(dx, dy);
  if (length > 1) { dx /= length; dy /= length; }
  $("stick-knob").style.transform = "translate(" + dx * stick.radius + "px," + dy * stick.radius + "px)";
  if (length < 0.15) steer(0, 0);
  else steer(dx, dy);
}

function stickReleased() {
  stick.pointer = null;
  $("stick-base").hidden = true;
  $("stick-hint").hidden = false;
  $("stick-knob").style.transform = "";
  steer(0, 0);
}

function setUpStick() {
  const zone = $("stick-zone");
  zone.addEventListener("pointerdown", (event) => {
    if (stick.pointer !== null) return;
    event.preventDefault();
    stick.pointer = event.pointerId;
    zone.setPointerCapture(event.pointerId);
    const box = zone.getBoundingClientRect();
    // The stick appears under the thumb, wherever it lands.
    stick.x = event.clientX;
    stick.y = event.clientY;
    const base = $("stick-base");
    base.style.left = event.clientX - box.left + "px";
    base.style.top = event.clientY - box.top + "px";
    base.hidden = false;
    $("stick-hint").hidden = true;
    stickMoved(event.clientX, event.clientY);
  });
  zone.addEventListener("pointermove", (event) => {
    if (event.pointerId === stick.pointer) stickMoved(event.clientX, event.clientY);
  });
  for (const end of ["pointerup", "pointercancel", "lostpointercapture"]) {
    zone.addEventListener(end, (event) => { if (event.pointerId === stick.pointer) stickReleased(); });
  }
}

const attackHold = { timer: 0, pointer: null };

function attack() {
  send({ type: "INPUT_ATTACK", playerId });
  if (navigator.vibrate) navigator.vibrate(12);
}
function startAttacking() {
  $("attack").classList.add("down");
  attack();
  clearInterval(attackHold.timer);
  attackHold.timer = setInterval(attack, ATTACK_REPEAT_MS);
}
function stopAttacking() {
  $("attack").classList.remove("down");
  clearInterval(attackHold.timer);
  attackHold.timer = 0;
  attackHold.pointer = null;
}
function ultimate() {
  send({ type: "INPUT_ULTIMATE", playerId });
  if (navigator.vibrate) navigator.vibrate([20, 40, 20]);
}

function setUpButtons() {
  const attackButton = $("attack");
  attackButton.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    attackHold.pointer = event.pointerId;
    attackButton.setPointerCapture(event.pointerId);
    startAttacking();
  });
  for (const end of ["pointerup", "pointercancel", "lostpointercapture"]) {
    attackButton.addEventListener(end, (event) => { if (event.pointerId === attackHold.pointer) stopAttacking(); });
  }
  $("ultimate").addEventListener("pointerdown", (event) => { event.preventDefault(); ultimate(); });
  $("leave").addEventListener("click", changeCreature);
  $("retry").addEventListener("click", () => { link.postMessage({ type: "tryAgain" }); });
}

// Arrow keys or WASD steer; space attacks, enter fires the super attack.
const keysDown = new Set();
const KEY_DIRECTIONS = {
  ArrowLeft: [-1, 0], KeyA: [-1, 0], ArrowRight: [1, 0], KeyD: [1, 0],
  ArrowUp: [0, -1], KeyW: [0, -1], ArrowDown: [0, 1], KeyS: [0, 1],
};
function steerFromKeys() {
  let dx = 0, dy = 0;
  for (const code of keysDown) { dx += KEY_DIRECTIONS[code][0]; dy += KEY_DIRECTIONS[code][1]; }
  const length = Math.hypot(dx, dy);
  steer(length ? dx / length : 0, length ? dy / length : 0);
}
function onGameScreen() { return !$("game").hidden; }
function setUpKeys() {
  window.addEventListener("keydown", (event) => {
    if (!onGameScreen()) {
      if (event.code === "Enter" && !$("play").disabled) { event.preventDefault(); play(); }
      return;
    }
    if (KEY_DIRECTIONS[event.code]) {
      event.preventDefault();
      if (!keysDown.has(event.code)) { keysDown.add(event.code); steerFromKeys(); }
    } else if (event.code === "Space") {
      event.preventDefault();
      if (!event.repeat) startAttacking();
    } else if (event.code === "Enter" || event.code === "NumpadEnter") {
      event.preventDefault();
      if (!event.repeat) ultimate();
    }
  });
  window.addEventListener("keyup", (event) => {
    if (KEY_DIRECTIONS[event.code] && keysDown.delete(event.code)) steerFromKeys();
    if (event.code === "Space") stopAttacking();
  });
}

// A hidden page or a lost focus never leaves the creature running.
function releaseAll() {
  keysDown.clear();
  stopAttacking();
  if (stick.pointer !== null) stickReleased();
  else steer(0, 0);
}
window.addEventListener("blur", releaseAll);
// Leaving or reloading the page ends its connection at once, so the host
// lets go of it before the next page joins.
window.addEventListener("pagehide", () => { link.postMessage({ type: "closeLink" }); });

// No pinch, double-tap zoom, long-press menu or scrolling while playing.
for (const type of ["gesturestart", "dblclick", "contextmenu"]) {
  document.addEventListener(type, (event) => { if (onGameScreen()) event.preventDefault(); });
}
document.addEventListener("touchmove", (event) => { if (onGameScreen()) event.preventDefault(); }, { passive: false });

async function start() {
  setUpStick();
  setUpButtons();
  setUpKeys();
  $("play").addEventListener("click", play);
  $("play").disabled = true;
  while (!(await loadConfig())) await new Promise((resolve) => setTimeout(resolve, 1500));
  buildChoices();
  link.postMessage({ type: "start", playerId, wsPort: state.wsPort });
  $("name").value = state.name;
  $("play").disabled = false;
  if (store.get("gka.playing") === "1") resume();
  else showJoinScreen("");
  link.postMessage({ type: "connect" });
}

start();
