// The phone controller's link to the game, on a thread of its own: it holds
// the WebSocket, reads the snapshots and keeps what the page shows of them.
// Snapshots arrive 20 times a second and mostly repeat what is on screen, so
// the page's thread hears only of what changes (see `show`) and of what it
// must do (`tell`); the child's input comes the other way and goes out at
// once.
"use strict";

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

const state = {
  playerId: "",
  wsPort: 0,
  name: "",
  element: "",
  playingAs: "",         // the creature joined as, or what it evolved into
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

// ---- what the page shows -----------------------------------------------

// What goes to the page next: the pieces of the screen that changed (by
// name, with their new values) and what it must do. Everything one task
// changes goes in one message.
let outgoing = null;

function pending() {
  if (!outgoing) {
    outgoing = { show: {} };
    queueMicrotask(() => {
      postMessage(outgoing);
      outgoing = null;
    });
  }
  return outgoing;
}

// Each piece of the screen with the values it was last sent.
const shown = new Map();

function show(piece, ...values) {
  const last = shown.get(piece);
  if (last && last.length === values.length && last.every((value, i) => value === values[i])) return;
  shown.set(piece, values);
  pending().show[piece] = values;
}

// `release`: let go of the stick and the buttons; `evolved`: the creature
// the player is now; `left`: back to the first screen, with this note.
function tell(what) { Object.assign(pending(), what); }

function clamp01(value) { return Math.max(0, Math.min(1, value)) || 0; }

// ---- the link to the game ---------------------------------------------

function send(message) {
  const socket = state.socket;
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

function sendJoin() {
  if (!state.joined) return;
  state.joinSentAt = performance.now();
  state.playingAsSeen = false;
  send({ type: "JOIN_ARENA", clientType: "web_controller", playerId: state.playerId, playerName: state.name,
         specie: state.playingAs, element: state.element });
}

async function loadPort() {
  try {
    const answer = await fetch("/config.json", { cache: "no-store" });
    if (answer.ok) state.wsPort = (await answer.json()).wsPort;
  } catch {
    // The host is restarting: keep what we knew.
  }
}

// A snapshot is compact JSON with its keys in a fixed order, and most of it
// is about the others: outside the end of a match only the match's own
// fields (those before "screenShake") and this player's object are parsed.
// Neither marker can stand inside a JSON string, whose quotes are escaped.
let ownPlayerMarker = "";
function readMessage(text) {
  const headEnd = text.indexOf(',"screenShake":');
  if (headEnd < 0) return JSON.parse(text);
  const snap = JSON.parse(text.slice(0, headEnd) + "}");
  if (snap.type !== "ARENA_STATE" || snap.phase === "ended") return JSON.parse(text);
  const mine = text.indexOf(ownPlayerMarker, headEnd);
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

function closeLink() {
  const socket = state.socket;
  state.socket = null;
  if (socket) socket.close();
}

function linkClosed(code) {
  if (code === CLOSE_REMOVED) {
    // Out until a grown-up lets the child back in: no redial, the child asks.
    tell({ release: true });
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
    tell({ release: true });
    setNotice("ended");
    state.playerState = "";
    show("phase", "", "");
    show("result", "", "");
  } else if (state.notice !== "ended" && state.notice !== "locked") {
    setNotice("reconnecting");
  }
  scheduleReconnect();
}

function scheduleReconnect(wait = state.backoffMs) {
  if (state.reconnectTimer) return;
  state.backoffMs = Math.min(state.backoffMs * 2, 3000);
  state.reconnectTimer = setTimeout(async () => {
    await loadPort();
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
    send({ type: "PING", playerId: state.playerId });
  }
}, 2000);

// Play, or straight back into the game after a reload: join (anew) with
// the name, creature and element picked.
function join({ name, playingAs, element }) {
  state.name = name;
  state.playingAs = playingAs;
  state.element = element;
  if (!state.joined) {
    state.joined = true;
    state.seenOnThisLink = false;
    state.missingSince = 0;
    show("phase", "Joining…", "");
  }
  show("specie", playingAs);
  if (state.notice === "removed") tryAgain();
  sendJoin();
  connect();
}

// The page came back into view: a redial waiting out its backoff goes now.
function pageVisible() {
  if (!state.socket && state.reconnectTimer) {
    clearTimeout(state.reconnectTimer);
    state.reconnectTimer = 0;
    state.backoffMs = 500;
  }
  connect();
}

// ---- what the snapshots say about this child --------------------------

function setNotice(notice) {
  state.notice = notice;
  showBanner();
}

// A notice about the link comes first; then what happened to the player.
function showBanner() {
  if (state.notice) return show("banner", NOTICES[state.notice], state.notice === "removed");
  if (state.playerState === "respawning") return show("banner", "Knocked out! Back in a moment…", false);
  if (state.playerState === "ko") return show("banner", "Out of hearts. Cheer for your friends!", false);
  show("banner", "", false);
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
      return snap.winnerId === state.playerId ? "You win! 🏆" : snap.winnerName + " wins! 🏆";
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

// The ranking goes to the page as JSON text, so that an unchanged one is
// seen to be unchanged.
function showResult(snap) {
  if (snap.phase !== "ended") return show("result", "", "");
  const ranking = matchRanking(snap);
  const mine = ranking.find(({ player }) => player.id === state.playerId);
  if (!mine) return show("result", "", "");
  const rows = ranking.map(({ player, place }) => ({
    where: ordinal(place), name: player.name, figure: resultFigure(snap, player), mine: player.id === state.playerId,
  }));
  show("result", "You came " + ordinal(mine.place), JSON.stringify(rows));
}

function showSnapshot(snap) {
  if (!state.joined) return;
  show("phase", phaseText(snap), snap.phase);

  const me = (snap.players || []).find((p) => p.id === state.playerId);
  if (!me) {
    show("result", "", "");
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
      state.joined = false;
      tell({ left: "You left the game. Press Play to join again." });
    }
    return;
  }
  state.seenOnThisLink = true;
  state.missingSince = 0;
  if (state.notice) setNotice("");
  noteSpecie(me.specie);
  show("hearts", me.hearts, Math.min(Math.max(me.maxHearts, me.hearts, 0), 10));
  show("hpShare", me.maxHp > 0 ? clamp01(me.hp / me.maxHp) : 0);
  show("hp", me.hp);
  show("rageShare", clamp01(me.rage / 100));
  show("rage", me.rage);
  show("ultReady", !!me.ultReady);
  show("playerState", me.state);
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
    state.playingAs = specie;
    tell({ evolved: specie });
  }
  show("specie", specie);
}

// ---- what the page asks -------------------------------------------------

const requests = {
  start({ playerId, wsPort }) {
    state.playerId = playerId;
    state.wsPort = wsPort;
    ownPlayerMarker = '{"id":' + JSON.stringify(playerId) + ',"name":';
  },
  connect,
  join,
  send: ({ message }) => send(message),
  tryAgain,
  pageVisible,
  closeLink,
};

onmessage = ({ data }) => requests[data.type](data);
