"use strict";
// A room that only forwards "ev" frames to the other members: the yardstick of the benchmark.
const { Room } = require("@colyseus/core");

class BareRelayRoom extends Room {
  onCreate() {
    this.onMessage("ev", (client, m) => this.broadcast("ev", { c: m && m.c, d: m && m.d, f: client.sessionId }, { except: client }));
  }

  onUncaughtException() {}
}

module.exports = { BareRelayRoom };
