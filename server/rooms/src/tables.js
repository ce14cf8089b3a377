"use strict";
// Tells korvala-server which players sit at which table: when a match starts (with its fee and
// computer seats), when a member leaves it for good, and when the table goes away. The backend
// settles entry charges and win reports against these reports.
//
// The backend's address comes from --backend (or KORVALA_BACKEND_URL) and its key from the
// environment only (KORVALA_SERVICE_KEY), so that it never shows in a process list; the key is
// never logged. Without both, nothing is reported and members are not asked for a session.
//
// With a backend, a member proves the player id of its member name with that player's session
// token (the join option "session", the token the client sends korvala-server): the service asks
// korvala-server whose session it is. The token is never logged.

const log = require("./log");

const TIMEOUT_MS = 3000;
const ATTEMPTS = 3;
const PLAYER_ID = /^LUDO[0-9]{6}$/;

// The player id of a member name "Display name|PLAYERID"; undefined when it has none.
function playerIdOf(memberName) {
  const parts = String(memberName).split("|");
  return parts.length >= 2 && PLAYER_ID.test(parts[1]) ? parts[1] : undefined;
}

// The entry fee of a room: "pc" of a private room, else the decimal digits that end "m"
// (mode, type and fee run together, e.g. "ClassicTwoPlayer2000").
function feeOf(props) {
  if (Number.isInteger(props.pc) && props.pc >= 0) return props.pc;
  if (typeof props.m === "string") {
    const m = /([0-9]{1,12})$/.exec(props.m);
    if (m) return Number(m[1]);
  }
  return undefined;
}

function createReporter({ url, key } = {}) {
  const base = url ? String(url).replace(/\/+$/, "") : "";
  const enabled = base !== "" && typeof key === "string" && key !== "";

  async function post(route, body) {
    if (!enabled) return false;
    for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
      try {
        const res = await fetch(`${base}/internal/tables/${route}`, {
          method: "POST",
          headers: { "Content-Type": "application/json", Authorization: `Bearer ${key}` },
          body: JSON.stringify(body),
          signal: AbortSignal.timeout(TIMEOUT_MS),
        });
        await res.text();
        // A refusal (4xx) will not change on a second try.
        if (res.ok) return true;
        if (res.status < 500) {
          log(`tables: ${route} of ${body.table} refused with ${res.status}`);
          return false;
        }
      } catch (e) {
        if (attempt === ATTEMPTS) log(`tables: ${route} of ${body.table} failed: ${e.message}`);
      }
    }
    return false;
  }

  // The player a session token belongs to: its id, or null when the backend does not know the
  // token. Throws when the backend cannot be asked (unreachable, or it refused the key).
  async function sessionOwner(token) {
    if (!enabled) throw new Error("no backend configured");
    const res = await fetch(`${base}/internal/sessions/check`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${key}` },
      body: JSON.stringify({ token }),
      signal: AbortSignal.timeout(TIMEOUT_MS),
    });
    const text = await res.text();
    if (res.status === 404 || res.status === 400) return null;
    if (!res.ok) throw new Error(`the backend answered ${res.status}`);
    let j;
    try { j = JSON.parse(text); } catch { throw new Error("the backend's answer is not JSON"); }
    return j && typeof j.player === "string" && PLAYER_ID.test(j.player) ? j.player : null;
  }

  return {
    enabled,
    sessionOwner,
    start: (table, fee, players, computers) => post("start", { table, fee, players, computers }),
    leave: (table, player) => post("leave", { table, player }),
    end: (table) => post("end", { table }),
  };
}

module.exports = { createReporter, playerIdOf, feeOf };

// The process's reporter, set once by main.js from its options.
let current = createReporter();
function configure(options) { current = createReporter(options); }
function reporter() { return current; }

module.exports.configure = configure;
module.exports.reporter = reporter;
