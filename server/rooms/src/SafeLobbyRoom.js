"use strict";
// The framework's lobby, made safe against hostile filters: a filter that is not a map, or a
// listed room without metadata, must never throw inside the lobby's handlers.
const { LobbyRoom } = require("@colyseus/core");
const { isPlainObject, memberName } = require("./check");
const players = require("./players");
const log = require("./log");

class SafeLobbyRoom extends LobbyRoom {
  async onCreate(options) {
    await super.onCreate(options);
    this.onMessage("*", (client, type) => log(`lobby: refused frame type "${String(type).slice(0, 32)}"`));
  }

  // A lobby socket counts toward the connected players under the member name it gives ("name",
  // "display|id"), so that a player in the lobby and at a table is one player.
  onJoin(client, options) {
    const o = isPlainObject(options) ? options : {};
    if (o.filter !== undefined && !isPlainObject(o.filter)) delete o.filter;
    let name;
    try {
      name = memberName(o.name);
    } catch {
      name = "";
    }
    delete o.name;
    if (!this.playerKeys) this.playerKeys = new Map();
    const key = players.keyOf(name, client.sessionId);
    this.playerKeys.set(client.sessionId, key);
    players.add(key);
    return super.onJoin(client, o);
  }

  onLeave(client) {
    const key = this.playerKeys && this.playerKeys.get(client.sessionId);
    if (key !== undefined) {
      this.playerKeys.delete(client.sessionId);
      players.remove(key);
    }
    return super.onLeave(client);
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
