"use strict";
// The number of players connected to the service across every process. A player is counted once
// however many sockets it holds (the lobby listing and a table at the same time, two tables from
// two devices): each process keeps the players of its own sockets, publishes their keys to the
// presence when they changed, and the count is the union of the keys of every live process. It is
// refreshed in the background so that rooms and the HTTP route read it without a round trip each.
const { matchMaker } = require("@colyseus/core");
const log = require("./log");

const PLAYERS = "korvala:players";   // presence hash: process id -> its player keys, one a line
const PROCESSES = "roomcount";       // the framework's hash of live processes (their room counts)

const local = new Map();   // player key -> sockets of this process that belong to it
let changed = true;
let cached = 0;
let timer;
let refreshing;

// The key of a socket's player: the id part of its member name ("display|id", the text between
// the first and a second "|"), so that every socket of one player has the same key; a socket
// without an id counts as a player of its own.
function keyOf(name, sessionId) {
  if (typeof name === "string") {
    const bar = name.indexOf("|");
    if (bar >= 0) {
      const end = name.indexOf("|", bar + 1);
      const id = name.slice(bar + 1, end < 0 ? undefined : end);
      if (id.length > 0) return `p:${id}`;
    }
  }
  return `s:${sessionId}`;
}

function add(key) {
  const n = local.get(key) || 0;
  local.set(key, n + 1);
  if (n === 0) changed = true;
}

function remove(key) {
  const n = local.get(key) || 0;
  if (n <= 1) {
    if (local.delete(key)) changed = true;
  } else {
    local.set(key, n - 1);
  }
}

async function count() {
  const presence = matchMaker.presence;
  const me = matchMaker.processId;
  if (changed) {
    changed = false;
    // Member names hold no control characters, so a line break separates keys safely.
    await presence.hset(PLAYERS, me, [...local.keys()].join("\n"));
  }
  const [all, live] = await Promise.all([presence.hgetall(PLAYERS), presence.hgetall(PROCESSES)]);
  const seen = new Set(local.keys());
  const liveIds = live ? Object.keys(live) : [];
  for (const [processId, keys] of Object.entries(all || {})) {
    if (processId === me || !keys) continue;
    // A process that is gone (no longer listed by the framework) is not counted.
    if (liveIds.length > 0 && !liveIds.includes(processId)) continue;
    for (const k of keys.split("\n")) seen.add(k);
  }
  return seen.size;
}

// One refresh at a time; callers meanwhile share the one in flight.
function refresh() {
  if (!refreshing) {
    refreshing = count()
      .then((n) => { cached = n; return n; })
      .catch((e) => { changed = true; log(`players: count failed: ${e.message}`); return cached; })
      .finally(() => { refreshing = undefined; });
  }
  return refreshing;
}

module.exports = {
  keyOf,
  add,
  remove,
  count: () => cached,
  refresh,
  start(everyMs = 1000) {
    if (timer) return;
    timer = setInterval(refresh, everyMs);
    timer.unref();
  },
  async stop() {
    clearInterval(timer);
    timer = undefined;
    try {
      await matchMaker.presence.hdel(PLAYERS, matchMaker.processId);
    } catch (e) {
      log(`players: could not withdraw this process: ${e.message}`);
    }
  },
};
