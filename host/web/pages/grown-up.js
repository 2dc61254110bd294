// The grown-up's page: the game's mode (and whether only this PC may change
// it) and who is playing, with a button to take a player out. Served and
// answered only on the PC itself.
"use strict";

const $ = (id) => document.getElementById(id);

async function post(path, body) {
  const answer = await fetch(path, {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(path + ": " + answer.status);
  refresh();
}

const phaseNames = { warm_up: "waiting for players", countdown: "about to start", fighting: "fighting", ended: "match over" };

function show(snap) {
  const modeName = snap.mode === "boss" ? "everyone against the boss" : "children against each other";
  $("summary").textContent = "Mode: " + modeName + " · " + (phaseNames[snap.phase] || snap.phase) +
    (snap.winnerName && snap.phase === "ended" ? " · winner: " + snap.winnerName : "");
  $("mode-pvp").setAttribute("aria-pressed", String(snap.mode !== "boss"));
  $("mode-boss").setAttribute("aria-pressed", String(snap.mode === "boss"));
  const rows = $("players");
  rows.replaceChildren();
  for (const player of snap.players || []) {
    const row = document.createElement("tr");
    row.dataset.playerId = player.id;
    for (const text of [player.name, player.specie, player.element, String(player.hearts)]) {
      const cell = document.createElement("td");
      cell.textContent = text;
      row.append(cell);
    }
    const cell = document.createElement("td");
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "remove";
    remove.textContent = "Remove";
    remove.addEventListener("click", () => post("/api/remove", { playerId: player.id }).catch(() => {}));
    cell.append(remove);
    row.append(cell);
    rows.append(row);
  }
  $("nobody").hidden = (snap.players || []).length > 0;
}

async function refresh() {
  try {
    const answer = await fetch("/api/state", { cache: "no-store" });
    if (answer.ok) show(await answer.json());
    const settings = await fetch("/api/settings", { cache: "no-store" });
    if (settings.ok) $("only-this-pc").checked = (await settings.json()).onlyThisPcChangesMode;
  } catch {
    $("summary").textContent = "The game is not running.";
  }
}

$("mode-pvp").addEventListener("click", () => post("/api/mode", { mode: "pvp" }).catch(() => {}));
$("mode-boss").addEventListener("click", () => post("/api/mode", { mode: "boss" }).catch(() => {}));
$("only-this-pc").addEventListener("change", (event) =>
  post("/api/settings", { onlyThisPcChangesMode: event.target.checked }).catch(() => {}));
refresh();
setInterval(refresh, 1000);
