// The phone controller: pick a name, a creature and an element, then steer
// with the stick and fire with the buttons. It speaks the game's WebSocket
// protocol to the host's game port on the host name this page came from.
"use strict";

const MOVE_INTERVAL_MS = 50;      // at most 20 moves a second
const ATTACK_REPEAT_MS = 220;     // holding the button keeps firing
const QUIET_LIMIT_MS = 4000;      // no snapshot for this long: the link is dead
const GONE_LIMIT_MS = 1500;       // missing from snapshots this long: removed
const REJOIN_INTERVAL_MS = 1000;  // a join not yet taken is asked again this often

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
  wsPort: 0,
  species: [],
  elements: [],         // {name, color}: the host's list, in the display's colours
  name: store.get("gka.name") || "",
  specie: store.get("gka.specie") || "",
  element: store.get("gka.element") || "",
  joined: false,        // the child pressed Play and has not left
  socket: null,
  backoffMs: 500,
  reconnectTimer: 0,
  lastMessageAt: 0,
  seenOnThisLink: false,
  missingSince: 0,
  joinSentAt: 0,
  shownSpecie: "",
};

function spriteUrl(specie) { return "/sprites/" + encodeURIComponent(specie) + ".png"; }
function setSprite(element, specie) { element.style.backgroundImage = "url(" + spriteUrl(specie) + ")"; }
function speciesLabel(key) { return key.replace(/_/g, " "); }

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

function showJoinScreen(note) {
  state.joined = false;
  store.set("gka.playing", "");
  document.body.classList.remove("playing");
  $("game").hidden = true;
  $("join").hidden = false;
  $("join-note").hidden = !note;
  $("join-note").textContent = note || "";
  $("name").value = state.name;
}

function play() {
  const typed = $("name").value.trim().slice(0, 32);
  state.name = typed || "Player";
  store.set("gka.name", typed);
  store.set("gka.specie", state.specie);
  store.set("gka.element", state.element);
  state.joined = true;
  store.set("gka.playing", "1");
  state.seenOnThisLink = false;
  state.missingSince = 0;
  $("name").blur();
  $("join").hidden = true;
  $("game").hidden = false;
  document.body.classList.add("playing");
  $("me-name").textContent = state.name;
  showSpecie(state.specie);
  $("phase").textContent = "Joining…";
  sendJoin();
  connect();
}

// ---- the link to the game ---------------------------------------------

function send(message) {
  const socket = state.socket;
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

function sendJoin() {
  if (!state.joined) return;
  state.joinSentAt = performance.now();
  send({ type: "JOIN_ARENA", clientType: "web_controller", playerId, playerName: state.name,
         specie: state.specie, element: state.element });
}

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

function gameAddress() {
  const name = location.hostname.includes(":") ? "[" + location.hostname + "]" : location.hostname;
  return "ws://" + name + ":" + state.wsPort + "/ws?role=web_controller";
}

function connect() {
  if (state.socket || state.reconnectTimer || !state.wsPort) return;
  let socket;
  try {
    socket = new WebSocket(gameAddress());
  } catch {
    scheduleReconnect();
    return;
  }
  state.socket = socket;
  socket.onopen = () => {
    state.backoffMs = 500;
    state.lastMessageAt = performance.now();
    state.seenOnThisLink = false;
    state.missingSince = 0;
    setBanner("");
    sendJoin();
  };
  socket.onmessage = (event) => {
    state.lastMessageAt = performance.now();
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    if (message && message.type === "ARENA_STATE") showSnapshot(message);
  };
  socket.onclose = (event) => {
    if (state.socket !== socket) return;
    state.socket = null;
    // A normal close comes from a host that was stopped on purpose: the game
    // is over, the link was not lost. It may be started again, so keep trying.
    scheduleReconnect(event.code === 1000 ? "The game has ended" : "Reconnecting…");
  };
  socket.onerror = () => socket.close();
}

function scheduleReconnect(notice = "Reconnecting…") {
  if (state.reconnectTimer) return;
  if (state.joined) setBanner(notice);
  const wait = state.backoffMs;
  state.backoffMs = Math.min(state.backoffMs * 2, 3000);
  state.reconnectTimer = setTimeout(async () => {
    await loadConfig();
    state.reconnectTimer = 0;
    connect();
  }, wait);
}

// A phone that slept or a Wi-Fi that dropped may leave a socket that looks
// open but carries nothing: snapshots come many times a second, so silence
// means the link is gone.
setInterval(() => {
  const socket = state.socket;
  if (!socket || socket.readyState !== WebSocket.OPEN) return;
  if (performance.now() - state.lastMessageAt > QUIET_LIMIT_MS) {
    state.socket = null;
    socket.close();
    scheduleReconnect();
  } else {
    send({ type: "PING", playerId });
  }
}, 2000);

document.addEventListener("visibilitychange", () => {
  if (document.visibilityState !== "visible") return;
  releaseAll();
  if (!state.socket && state.reconnectTimer) {
    clearTimeout(state.reconnectTimer);
    state.reconnectTimer = 0;
    state.backoffMs = 500;
  }
  connect();
});

// ---- what the snapshots say about this child --------------------------

function setBanner(text) {
  $("banner").hidden = !text;
  $("banner").textContent = text;
}

function showSpecie(specie) {
  if (state.shownSpecie === specie) return;
  state.shownSpecie = specie;
  setSprite($("me-picture"), specie);
  $("me-specie").textContent = speciesLabel(specie);
}

function clock(seconds) {
  const s = Math.max(0, seconds | 0);
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
}

function phaseText(snap) {
  switch (snap.phase) {
    case "warm_up":
      return snap.mode === "boss" ? "Get ready for the boss!" : "Waiting for a friend…";
    case "countdown":
      return "Get ready… " + snap.countdownSec;
    case "fighting":
      return (snap.mode === "boss" ? "Beat the boss! " : "Fight! ") + clock(snap.timeLeftSec);
    case "ended":
      if (!snap.winnerName) return "It's a draw!";
      return snap.winnerId === playerId ? "You win! 🏆" : snap.winnerName + " wins! 🏆";
    default:
      return "";
  }
}

function showHearts(hearts, maxHearts) {
  const most = Math.min(Math.max(maxHearts, hearts, 0), 10);
  const box = $("hearts");
  box.replaceChildren();
  for (let i = 0; i < most; ++i) {
    const heart = document.createElement("span");
    heart.textContent = "♥";
    if (i >= hearts) heart.className = "lost";
    box.append(heart);
  }
}

function showSnapshot(snap) {
  if (!state.joined) return;
  const phase = $("phase");
  phase.textContent = phaseText(snap);
  phase.dataset.phase = snap.phase;
  phase.classList.toggle("big", snap.phase === "countdown" || snap.phase === "ended");

  const me = (snap.players || []).find((p) => p.id === playerId);
  if (!me) {
    const now = performance.now();
    // Not yet taken on this link (the host may still be letting go of this
    // page's last connection, and the player with it): ask again. A player
    // seen on this link and then gone was taken out (the grown-up's page):
    // back to the first screen.
    if (!state.seenOnThisLink) {
      if (now - state.joinSentAt > REJOIN_INTERVAL_MS) sendJoin();
      return;
    }
    state.missingSince = state.missingSince || now;
    if (now - state.missingSince > GONE_LIMIT_MS) {
      releaseAll();
      showJoinScreen("You left the game. Press Play to join again.");
    }
    return;
  }
  state.seenOnThisLink = true;
  state.missingSince = 0;
  showSpecie(me.specie);
  showHearts(me.hearts, me.maxHearts);
  const hpShare = me.maxHp > 0 ? Math.max(0, Math.min(1, me.hp / me.maxHp)) : 0;
  $("hp-fill").style.width = (hpShare * 100).toFixed(1) + "%";
  $("hp-text").textContent = String(me.hp);
  $("rage-fill").style.width = Math.max(0, Math.min(100, me.rage)) + "%";
  $("rage-text").textContent = String(me.rage);
  $("ultimate").classList.toggle("ready", !!me.ultReady);
  document.body.dataset.playerState = me.state;

  if (state.socket) {
    if (me.state === "respawning") setBanner("Knocked out! Back in a moment…");
    else if (me.state === "ko") setBanner("Out of hearts. Cheer for your friends!");
    else setBanner("");
  }
}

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
  $("leave").addEventListener("click", () => {
    releaseAll();
    send({ type: "LEAVE_ARENA", playerId });
    showJoinScreen("");
  });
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
function setUpKeys() {
  window.addEventListener("keydown", (event) => {
    if (!state.joined) {
      if (event.code === "Enter" && !$("join").hidden) { event.preventDefault(); play(); }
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
window.addEventListener("pagehide", () => {
  const socket = state.socket;
  state.socket = null;
  if (socket) socket.close();
});

// No pinch, double-tap zoom, long-press menu or scrolling while playing.
for (const type of ["gesturestart", "dblclick", "contextmenu"]) {
  document.addEventListener(type, (event) => { if (state.joined) event.preventDefault(); });
}
document.addEventListener("touchmove", (event) => { if (state.joined) event.preventDefault(); }, { passive: false });

async function start() {
  setUpStick();
  setUpButtons();
  setUpKeys();
  $("play").addEventListener("click", play);
  $("play").disabled = true;
  while (!(await loadConfig())) await new Promise((resolve) => setTimeout(resolve, 1500));
  buildChoices();
  $("name").value = state.name;
  $("play").disabled = false;
  // A reload or a restored tab goes straight back into the game.
  if (store.get("gka.playing") === "1") play();
  else showJoinScreen("");
  connect();
}

start();
