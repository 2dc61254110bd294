// The phone controller: pick a name, an element and a creature, then steer
// with the stick and fire with the buttons. It speaks the game's WebSocket
// protocol to the host's game port on the host name this page came from.
//
// Snapshots arrive 20 times a second and mostly repeat what is on screen, so
// every piece of the screen remembers what it shows and the DOM is touched
// only when that changes (see `view`).
"use strict";

const MOVE_INTERVAL_MS = 50;      // at most 20 moves a second
const ATTACK_REPEAT_MS = 220;     // holding the button keeps firing
const QUIET_LIMIT_MS = 4000;      // no snapshot for this long: the link is dead
const GONE_LIMIT_MS = 1500;       // missing from snapshots this long: removed
const REJOIN_INTERVAL_MS = 1000;  // a join not yet taken is asked again this often
const LOCKED_REDIAL_MS = 3000;    // a game taking no new players is asked again this often

// Why the host closed the link.
const CLOSE_GAME_ENDED = 1000;
const CLOSE_REMOVED = 4001;
const CLOSE_LOCKED = 4002;

// What the link's state tells the child, by state.notice.
const NOTICES = {
  reconnecting: "Reconnecting…",
  ended: "The game has ended. It will come back when the game starts again.",
  removed: "A grown-up took you out of the game.",
  locked: "The game is not taking new players right now.",
};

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
  // What the player is in the arena: the creature picked, or what it evolved into.
  playingAs: store.get("gka.playingAs") || "",
  playingAsSeen: false,  // a snapshot showed playingAs since the last join
  joined: false,         // the child pressed Play and has not been sent back
  notice: "",            // a key of NOTICES while the link is not as it should be
  playerState: "",       // the player's state in the last snapshot
  socket: null,
  backoffMs: 500,
  reconnectTimer: 0,
  lastMessageAt: 0,
  seenOnThisLink: false,
  missingSince: 0,
  joinSentAt: 0,
};

function spriteUrl(specie) { return "/sprites/" + encodeURIComponent(specie) + ".png"; }
function setSprite(element, specie) { element.style.backgroundImage = "url(" + spriteUrl(specie) + ")"; }
function speciesLabel(key) { return key.replace(/_/g, " "); }
function speciesName(key) { return speciesLabel(key).replace(/\b\w/g, (letter) => letter.toUpperCase()); }

// ---- what is on screen -------------------------------------------------

// A piece of the screen: `apply` runs only when its arguments differ from
// the last ones it was given.
function view(apply) {
  let shown = null;
  return (...values) => {
    if (shown && values.length === shown.length && values.every((value, i) => value === shown[i])) return;
    shown = values;
    apply(...values);
  };
}

const show = {
  phase: view((text, phase) => {
    const box = $("phase");
    box.textContent = text;
    box.dataset.phase = phase;
    box.classList.toggle("big", phase === "countdown" || phase === "ended");
  }),
  specie: view((specie) => {
    setSprite($("me-picture"), specie);
    $("me-specie").textContent = speciesLabel(specie);
  }),
  hearts: view((hearts, most) => {
    const box = $("hearts");
    box.replaceChildren();
    for (let i = 0; i < most; ++i) {
      const heart = document.createElement("span");
      heart.textContent = "♥";
      if (i >= hearts) heart.className = "lost";
      box.append(heart);
    }
  }),
  // Bars are scaled, not resized, so that moving them needs no layout.
  hpShare: view((share) => { $("hp-fill").style.transform = "scaleX(" + share + ")"; }),
  hp: view((hp) => { $("hp-text").textContent = String(hp); }),
  rageShare: view((share) => { $("rage-fill").style.transform = "scaleX(" + share + ")"; }),
  rage: view((rage) => { $("rage-text").textContent = String(rage); }),
  ultReady: view((ready) => { $("ultimate").classList.toggle("ready", ready); }),
  playerState: view((playerState) => { document.body.dataset.playerState = playerState; }),
  banner: view((text, retry) => {
    $("banner").hidden = !text;
    $("banner").classList.toggle("asks", retry);
    $("banner-text").textContent = text;
    $("retry").hidden = !retry;
  }),
  result: view((place, rowsJson) => {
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
  }),
};

function clamp01(value) { return Math.max(0, Math.min(1, value)) || 0; }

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
    state.seenOnThisLink = false;
    state.missingSince = 0;
    show.phase("Joining…", "");
  }
  $("name").blur();
  showScreen("game");
  $("me-name").textContent = state.name;
  show.specie(state.playingAs);
  if (state.notice === "removed") tryAgain();
  sendJoin();
  connect();
}

function setPlayingAs(specie) {
  state.playingAs = specie;
  store.set("gka.playingAs", specie);
}

// ---- the link to the game ---------------------------------------------

function send(message) {
  const socket = state.socket;
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

function sendJoin() {
  if (!state.joined) return;
  state.joinSentAt = performance.now();
  state.playingAsSeen = false;
  send({ type: "JOIN_ARENA", clientType: "web_controller", playerId, playerName: state.name,
         specie: state.playingAs, element: state.element });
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

// A snapshot is compact JSON with its keys in a fixed order, and most of it
// is about the others: outside the end of a match the page parses only the
// match's own fields (those before "screenShake") and its player's object.
// Neither marker can stand inside a JSON string, whose quotes are escaped.
const OWN_PLAYER_MARKER = '{"id":' + JSON.stringify(playerId) + ',"name":';
function readMessage(text) {
  const headEnd = text.indexOf(',"screenShake":');
  if (headEnd < 0) return JSON.parse(text);
  const snap = JSON.parse(text.slice(0, headEnd) + "}");
  if (snap.type !== "ARENA_STATE" || snap.phase === "ended") return JSON.parse(text);
  const mine = text.indexOf(OWN_PLAYER_MARKER, headEnd);
  snap.players = mine < 0 ? [] : [JSON.parse(text.slice(mine, objectEnd(text, mine)))];
  return snap;
}

// Where the object that opens at `start` ends (one past its "}"); a player
// holds no nested object, but its name may hold braces.
function objectEnd(text, start) {
  let quoted = false;
  for (let i = start + 1; i < text.length; ++i) {
    const c = text.charCodeAt(i);
    if (quoted) {
      if (c === 0x5c) ++i;  // backslash: skip what it escapes
      else if (c === 0x22) quoted = false;
    } else if (c === 0x22) {
      quoted = true;
    } else if (c === 0x7d) {
      return i + 1;
    }
  }
  return text.length;
}

function gameAddress() {
  const name = location.hostname.includes(":") ? "[" + location.hostname + "]" : location.hostname;
  return "ws://" + name + ":" + state.wsPort + "/ws?role=web_controller";
}

function connect() {
  if (state.socket || state.reconnectTimer || !state.wsPort || state.notice === "removed") return;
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
    sendJoin();
  };
  socket.onmessage = (event) => {
    state.lastMessageAt = performance.now();
    let message;
    try { message = readMessage(event.data); } catch { return; }
    if (message && message.type === "ARENA_STATE") showSnapshot(message);
  };
  socket.onclose = (event) => {
    if (state.socket !== socket) return;
    state.socket = null;
    linkClosed(event.code);
  };
  socket.onerror = () => socket.close();
}

function linkClosed(code) {
  if (code === CLOSE_REMOVED) {
    // Out until a grown-up lets the child back in: no redial, the child asks.
    releaseAll();
    setNotice("removed");
    return;
  }
  if (code === CLOSE_LOCKED) {
    setNotice("locked");
    scheduleReconnect(LOCKED_REDIAL_MS);
    return;
  }
  if (code === CLOSE_GAME_ENDED) {
    // The host was stopped on purpose: what the page showed of its match is
    // over. It may be started again, so keep trying, without a fuss.
    releaseAll();
    setNotice("ended");
    state.playerState = "";
    show.phase("", "");
    show.result("", "");
  } else if (state.notice !== "ended" && state.notice !== "locked") {
    setNotice("reconnecting");
  }
  scheduleReconnect();
}

function scheduleReconnect(wait = state.backoffMs) {
  if (state.reconnectTimer) return;
  state.backoffMs = Math.min(state.backoffMs * 2, 3000);
  state.reconnectTimer = setTimeout(async () => {
    await loadConfig();
    state.reconnectTimer = 0;
    connect();
  }, wait);
}

function tryAgain() {
  setNotice("");
  state.backoffMs = 500;
  connect();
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
    linkClosed(0);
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

function setNotice(notice) {
  state.notice = notice;
  showBanner();
}

// A notice about the link comes first; then what happened to the player.
function showBanner() {
  if (state.notice) return show.banner(NOTICES[state.notice], state.notice === "removed");
  if (state.playerState === "respawning") return show.banner("Knocked out! Back in a moment…", false);
  if (state.playerState === "ko") return show.banner("Out of hearts. Cheer for your friends!", false);
  show.banner("", false);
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
      if (snap.mode === "boss") {
        return snap.winnerId === "boss" ? "The guardian won!" : "Your team beat the guardian! 🏆";
      }
      if (!snap.winnerName) return "It's a draw!";
      return snap.winnerId === playerId ? "You win! 🏆" : snap.winnerName + " wins! 🏆";
    default:
      return "";
  }
}

const ordinals = new Intl.PluralRules("en", { type: "ordinal" });
const ORDINAL_ENDINGS = { one: "st", two: "nd", few: "rd", other: "th" };
function ordinal(n) { return n + ORDINAL_ENDINGS[ordinals.select(n)]; }

// Everyone by the rule that decided the match: in pvp more hearts, then
// more hit points, then more damage dealt; against the guardian more damage
// dealt. The winner comes first; players equal in every key share a place.
function matchRanking(snap) {
  const keys = snap.mode === "boss" ? (p) => [p.damageDealt || 0]
    : (p) => [p.hearts || 0, p.hp || 0, p.damageDealt || 0];
  const won = (p) => (p.id === snap.winnerId ? 1 : 0);
  const byKeys = (a, b) => {
    const ka = keys(a), kb = keys(b);
    for (let i = 0; i < ka.length; ++i) if (ka[i] !== kb[i]) return kb[i] - ka[i];
    return 0;
  };
  const players = [...(snap.players || [])].sort((a, b) => won(b) - won(a) || byKeys(a, b));
  let place = 0;
  return players.map((p, i) => {
    const before = players[i - 1];
    if (!before || won(before) || byKeys(before, p) !== 0) place = i + 1;
    return { player: p, place };
  });
}

function resultFigure(snap, p) {
  if (snap.mode === "boss") return (p.damageDealt || 0) + " damage";
  return "♥" + (p.hearts || 0) + " · " + (p.hp || 0) + " HP";
}

function showResult(snap) {
  if (snap.phase !== "ended") return show.result("", "");
  const ranking = matchRanking(snap);
  const mine = ranking.find(({ player }) => player.id === playerId);
  if (!mine) return show.result("", "");
  const rows = ranking.map(({ player, place }) => ({
    where: ordinal(place), name: player.name, figure: resultFigure(snap, player), mine: player.id === playerId,
  }));
  show.result("You came " + ordinal(mine.place), JSON.stringify(rows));
}

function showSnapshot(snap) {
  if (!state.joined) return;
  show.phase(phaseText(snap), snap.phase);

  const me = (snap.players || []).find((p) => p.id === playerId);
  if (!me) {
    show.result("", "");
    const now = performance.now();
    // Not yet taken on this link (the host may still be letting go of this
    // page's last connection, and the player with it): ask again. A player
    // seen on this link and then gone was taken out: back to the first
    // screen.
    if (!state.seenOnThisLink) {
      if (now - state.joinSentAt > REJOIN_INTERVAL_MS) sendJoin();
      return;
    }
    state.missingSince = state.missingSince || now;
    if (now - state.missingSince > GONE_LIMIT_MS) {
      releaseAll();
      leaveGame("You left the game. Press Play to join again.");
    }
    return;
  }
  state.seenOnThisLink = true;
  state.missingSince = 0;
  if (state.notice) setNotice("");
  noteSpecie(me.specie);
  show.hearts(me.hearts, Math.min(Math.max(me.maxHearts, me.hearts, 0), 10));
  show.hpShare(me.maxHp > 0 ? clamp01(me.hp / me.maxHp) : 0);
  show.hp(me.hp);
  show.rageShare(clamp01(me.rage / 100));
  show.rage(me.rage);
  show.ultReady(!!me.ultReady);
  show.playerState(me.state);
  // The end of a match is no time for a knock-out notice.
  state.playerState = snap.phase === "ended" ? "" : me.state;
  showBanner();
  showResult(snap);
}

// The creature changes by itself only when it evolves; until the host has
// taken a join, snapshots may still show the creature from before it.
function noteSpecie(specie) {
  if (specie !== state.playingAs && !state.playingAsSeen) return;
  if (specie === state.playingAs) {
    state.playingAsSeen = true;
  } else if (state.playingAsSeen) {
    setPlayingAs(specie);
    showToast("You evolved into " + speciesName(specie) + "!");
  }
  show.specie(specie);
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
  $("leave").addEventListener("click", changeCreature);
  $("retry").addEventListener("click", () => { tryAgain(); });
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
window.addEventListener("pagehide", () => {
  const socket = state.socket;
  state.socket = null;
  if (socket) socket.close();
});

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
  $("name").value = state.name;
  $("play").disabled = false;
  if (store.get("gka.playing") === "1") resume();
  else showJoinScreen("");
  connect();
}

start();
