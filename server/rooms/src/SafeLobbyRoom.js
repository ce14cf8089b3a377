"use strict";
// The framework's lobby, made safe against hostile filters: a filter that is not a map, or a
// listed room without metadata, must never throw inside the lobby's handlers.
const { LobbyRoom } = require("@colyseus/core");
const { isPlainObject } = require("./check");
const log = require("./log");

class SafeLobbyRoom extends LobbyRoom {
  async onCreate(options) {
    await super.onCreate(options);
    this.onMessage("*", (client, type) => log(`lobby: refused frame type "${String(type).slice(0, 32)}"`));
  }

  onJoin(client, options) {
    const o = isPlainObject(options) ? options : {};
    if (o.filter !== undefined && !isPlainObject(o.filter)) delete o.filter;
    return super.onJoin(client, o);
  }

  filterItemForClient(room, filter) {
    if (filter === undefined || filter === null) return true;
    if (!isPlainObject(filter) || filter.name !== room.name) return false;
    if (filter.metadata !== undefined) {
      if (!isPlainObject(filter.metadata)) return false;
      const meta = isPlainObject(room.metadata) ? room.metadata : {};
      for (const field of Object.keys(filter.metadata)) {
        if (meta[field] !== filter.metadata[field]) return false;
      }
    }
    return true;
  }

  onUncaughtException(err, methodName) {
    log(`lobby: error in ${methodName}: ${err && err.stack ? err.stack : err}`);
  }
}

module.exports = { SafeLobbyRoom };
