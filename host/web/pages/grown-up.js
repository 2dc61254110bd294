// The grown-up's page: the game's mode (and whether only this PC may change
// it) and who is playing, taking a player
// out and letting them back in, keeping new players out, ending the match
// or the game, and the party's settings. Served and answered only on the
// PC itself.
"use strict";

const $ = (id) => document.getElementById(id);

async function post(path, body) {
  const answer = await fetch(path, {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body || {}),
  });
  if (!answer.ok) throw new Error(path + ": " + answer.status);
  refresh();
}

const phaseNames = { warm_up: "waiting for players", countdown: "about to start", fighting: "fighting", ended: "match over" };
let away = new Set();

function button(text, className, onClick) {
  const element = document.createElement("button");
  element.type = "button";
  element.className = className;
  element.textContent = text;
  element.addEventListener("click", onClick);
  return element;
}

function showGame(snap) {
  const modeName = snap.mode === "boss" ? "everyone against the boss" : "children against each other";
  $("summary").textContent = "Mode: " + modeName + " · " + (phaseNames[snap.phase] || snap.phase) +
    (snap.winnerName && snap.phase === "ended" ? " · winner: " + snap.winnerName : "");
  $("mode-pvp").setAttribute("aria-pressed", String(snap.mode !== "boss"));
  $("mode-boss").setAttribute("aria-pressed", String(snap.mode === "boss"));
  $("end-match").disabled = snap.phase !== "fighting";
  const rows = $("players");
  rows.replaceChildren();
  for (const player of snap.players || []) {
    const row = document.createElement("tr");
    row.dataset.playerId = player.id;
    const name = away.has(player.id) ? player.name + " (away)" : player.name;
    for (const text of [name, player.specie, player.element, String(player.hearts)]) {
      const cell = document.createElement("td");
      cell.textContent = text;
      row.append(cell);
    }
    if (away.has(player.id)) row.className = "away";
    const cell = document.createElement("td");
    cell.append(button("Remove", "remove", () => post("/api/remove", { playerId: player.id }).catch(() => {})));
    row.append(cell);
    rows.append(row);
  }
  $("nobody").hidden = (snap.players || []).length > 0;
}

// The code drawn as one path of unit squares, with a quiet zone of four.
function drawCode(svg, rows) {
  const size = rows.length + 8;
  let path = "";
  rows.forEach((row, y) => {
    for (let x = 0; x < row.length; ++x) if (row[x] === "1") path += "M" + (x + 4) + " " + (y + 4) + "h1v1h-1z";
  });
  svg.setAttribute("viewBox", "0 0 " + size + " " + size);
  const shape = document.createElementNS("http://www.w3.org/2000/svg", "path");
  shape.setAttribute("d", path);
  shape.setAttribute("fill", "#000");
  svg.replaceChildren(shape);
  // An SVG element has no "hidden" property of its own: the attribute it is.
  if (rows.length > 0) svg.removeAttribute("hidden");
  else svg.setAttribute("hidden", "");
}

let shownAddress = null;
function showParty(party) {
  away = new Set(party.away || []);
  $("locked").checked = party.locked;
  $("surprise").checked = party.surprise;
  $("match-seconds").value = String(party.matchSeconds);
  if (document.activeElement !== $("volume")) $("volume").value = String(party.volume);
  $("volume-value").textContent = String(party.volume);
  $("muted").checked = party.muted;
  const removed = $("removed");
  removed.replaceChildren();
  for (const player of party.removed || []) {
    const row = document.createElement("tr");
    row.dataset.playerId = player.id;
    const cell = document.createElement("td");
    cell.textContent = player.name;
    const action = document.createElement("td");
    action.append(button("Let back in", "back-in", () => post("/api/let-back-in", { playerId: player.id }).catch(() => {})));
    row.append(cell, action);
    removed.append(row);
  }
  $("removed-box").hidden = (party.removed || []).length === 0;
  if (party.joinAddress !== shownAddress) {
    shownAddress = party.joinAddress;
    $("join-address").textContent = party.joinAddress || "The phone page is off.";
    drawCode($("join-qr"), party.joinQr || []);
  }
}

async function refresh() {
  try {
    const [party, state, settings] = await Promise.all([
      fetch("/api/party", { cache: "no-store" }), fetch("/api/state", { cache: "no-store" }),
      fetch("/api/settings", { cache: "no-store" })]);
    if (party.ok) showParty(await party.json());
    if (state.ok) showGame(await state.json());
    if (settings.ok) $("only-this-pc").checked = (await settings.json()).onlyThisPcChangesMode;
  } catch {
    $("summary").textContent = "The game is not running.";
  }
}

const ignore = () => {};
$("mode-pvp").addEventListener("click", () => post("/api/mode", { mode: "pvp" }).catch(ignore));
$("mode-boss").addEventListener("click", () => post("/api/mode", { mode: "boss" }).catch(ignore));
$("end-match").addEventListener("click", () => post("/api/end-match").catch(ignore));
$("stop").addEventListener("click", () => {
  if (!window.confirm("Stop the game for everyone?")) return;
  post("/api/stop").then(() => { $("summary").textContent = "The game has stopped."; }).catch(ignore);
});
$("only-this-pc").addEventListener("change", (event) =>
  post("/api/settings", { onlyThisPcChangesMode: event.target.checked }).catch(ignore));
$("locked").addEventListener("change", (event) => post("/api/lock", { locked: event.target.checked }).catch(ignore));
$("surprise").addEventListener("change", (event) => post("/api/settings", { surprise: event.target.checked }).catch(ignore));
$("match-seconds").addEventListener("change", (event) =>
  post("/api/settings", { matchSeconds: Number(event.target.value) }).catch(ignore));
$("volume").addEventListener("change", (event) => post("/api/settings", { volume: Number(event.target.value) }).catch(ignore));
$("muted").addEventListener("change", (event) => post("/api/settings", { muted: event.target.checked }).catch(ignore));
refresh();
setInterval(refresh, 1000);
