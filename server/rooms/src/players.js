"use strict";
// The number of players connected to the service across every process, refreshed in the
// background so that rooms and the HTTP route read it without a round trip each.
const { matchMaker } = require("@colyseus/core");
const log = require("./log");

let cached = 0;
let timer;

async function refresh() {
  try {
    cached = await matchMaker.stats.getGlobalCCU();
  } catch (e) {
    log(`players: count failed: ${e.message}`);
  }
  return cached;
}

module.exports = {
  count: () => cached,
  refresh,
  start(everyMs = 1000) {
    if (timer) return;
    timer = setInterval(refresh, everyMs);
    timer.unref();
  },
  stop() { clearInterval(timer); timer = undefined; },
};
