"use strict";
// Tells korvala-server which players sit at which table: when a match starts (with its fee and
// computer seats), when a member leaves it for good, and when the table goes away. The backend
// settles entry charges and win reports against these reports.
//
// The backend's address comes from --backend (or KORVALA_BACKEND_URL) and its key from the
// environment only (KORVALA_SERVICE_KEY), so that it never shows in a process list; the key is
// never logged. Without both, nothing is reported.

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

  return {
    enabled,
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
