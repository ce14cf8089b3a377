"use strict";
// The table room: members with numbers, a master, custom properties with lobby-visible keys,
// events and remote calls relayed to the other members, buffered calls for later joiners, and
// seats of dropped members kept until they come back. See PROTOCOL.md for the frames.

const { Room, ServerError, ErrorCode, Protocol, ClientState, updateLobby, matchMaker } = require("@colyseus/core");
const { decode } = require("@colyseus/schema");
const { unpack } = require("msgpackr");
const { LIMITS, Refusal, createOptions, memberName, frames } = require("./check");
const { relayedEvent } = require("./relay");
const log = require("./log");
const players = require("./players");
const tables = require("./tables");
const { randomUUID } = require("node:crypto");

const ROOM_IDS = "korvala:roomids";   // presence hash: 8-digit ids in use, across processes
const PLAYERS_EVERY_MS = 5000;
const REFUSALS_LOGGED = 20;
// Events the master raises when the match starts on every member: a public table, a private one.
const START_GAME = 174;
const BEGIN_PRIVATE_GAME = 171;

async function claimRoomId(presence, id) {
  const n = await presence.hincrby(ROOM_IDS, id, 1);
  if (Number(n) === 1) return true;
  await presence.hincrby(ROOM_IDS, id, -1);
  return false;
}

function randomRoomId() {
  return String(Math.floor(Math.random() * 1e8)).padStart(8, "0");
}

// One timer for every room of the process tells the members the player count when it changed.
const liveRooms = new Set();
let playersTimer;
function startPlayersTimer() {
  if (playersTimer) return;
  playersTimer = setInterval(() => {
    const n = players.count();
    for (const room of liveRooms) room.tellPlayers(n);
  }, PLAYERS_EVERY_MS);
  playersTimer.unref();
}

// Matchmaking requests whose session was checked: their options object -> the player proven.
const provenBy = new WeakMap();

class LudoRoom extends Room {
  // Runs at matchmaking time, before a seat is reserved: a bad member name is refused and, with a
  // backend, a member whose session is not of the player its name carries. The token is taken
  // out of the options here, so that it goes no further (seat reservations, other processes).
  static async onAuth(token, options) {
    const isMap = options !== null && typeof options === "object";
    const session = isMap ? options.session : undefined;
    if (isMap) delete options.session;
    let name;
    try {
      name = memberName(options && options.name);
    } catch (e) {
      throw new ServerError(ErrorCode.AUTH_FAILED, e.message);
    }
    const backend = tables.reporter();
    if (!backend.enabled) return true;
    const claimed = tables.playerIdOf(name);
    // The framework may ask again for the same request (a seat reservation tried once more).
    if (claimed && isMap && provenBy.get(options) === claimed) return { player: claimed };
    if (!claimed || typeof session !== "string" || session === "" || session.length > 512) {
      throw new ServerError(ErrorCode.AUTH_FAILED, "a session of the player named is needed");
    }
    let owner;
    try {
      owner = await backend.sessionOwner(session);
    } catch (e) {
      log(`ludo: a session could not be checked: ${e.message}`);
      throw new ServerError(ErrorCode.AUTH_FAILED, "the session cannot be checked now");
    }
    if (owner !== claimed) throw new ServerError(ErrorCode.AUTH_FAILED, "the session is not of the player named");
    provenBy.set(options, owner);
    return { player: owner };
  }

  async onCreate(options) {
    let o;
    try {
      o = createOptions(options);
    } catch (e) {
      if (e instanceof Refusal) {
        log(`ludo: create refused: ${e.message}`);
        throw new ServerError(ErrorCode.MATCHMAKE_UNHANDLED, e.message);
      }
      throw e;
    }
    // Fixed ids for private tables; otherwise a free 8-digit id of our own.
    if (o.roomId !== undefined) {
      if (!(await claimRoomId(this.presence, o.roomId))) {
        throw new ServerError(ErrorCode.MATCHMAKE_UNHANDLED, "room id taken");
      }
      this.roomId = o.roomId;
    } else {
      let id;
      for (let i = 0; i < 50 && id === undefined; i++) {
        const c = randomRoomId();
        if (await claimRoomId(this.presence, c)) id = c;
      }
      if (id === undefined) throw new ServerError(ErrorCode.MATCHMAKE_UNHANDLED, "no free room id");
      this.roomId = id;
    }
    this.idClaimed = this.roomId;

    this.maxClients = o.seats;
    this.props = o.props;
    this.lobbyKeys = o.lobby;
    this.isOpen = o.open;
    this.isVisible = o.visible;
    this.members = new Map();     // sessionId -> { a, n, inactive, client, rejoin }
    this.nextMember = 1;
    this.master = 0;
    this.buffered = [];           // { n, a, f } oldest first
    this.fullNoticeSent = false;
    this.table = undefined;       // { name, seated: Set of player ids } once the match started
    this.tableReports = Promise.resolve();

    // The random join compares "m" of the options with this listing field.
    if (typeof this.props.m === "string") this.listing.m = this.props.m;
    this.listing.metadata = this.lobbyMetadata();
    if (!this.isVisible) this.listing.private = true;
    if (!this.isOpen) this.lock();

    this.onMessage("*", (client, type) => this.refuse(client, `unknown frame type "${String(type).slice(0, 32)}"`));
    // A room without a synchronised state has no patches to send: no per-room timer for them.
    this.patchRate = null;
    // The player count, every 5 s when it changed (each member also gets it when it joins).
    this.playersSent = players.count();
    liveRooms.add(this);
    startPlayersTimer();
  }

  // The master's start event: the table, its fee, its people and its computer seats go to the
  // backend, once per room.
  noteEvent(m, code) {
    if ((code !== START_GAME && code !== BEGIN_PRIVATE_GAME) || m.a !== this.master || this.table) return;
    if (!tables.reporter().enabled) return;
    const ids = [...new Set([...this.members.values()].map((x) => tables.playerIdOf(x.n)).filter(Boolean))];
    const fee = tables.feeOf(this.props);
    const computers = code === BEGIN_PRIVATE_GAME ? 0 : Math.max(0, Math.min(4, this.maxClients) - ids.length);
    this.table = { name: `${this.roomId}-${randomUUID()}`, seated: new Set(ids) };
    if (fee === undefined || ids.length === 0 || ids.length + computers < 2 || ids.length + computers > 4) {
      log(`ludo ${this.roomId}: match started without a table the backend can settle`);
      return;
    }
    this.reportTable((r) => r.start(this.table.name, fee, ids, computers));
  }

  // A member gone for good after the start: its seat no longer wins.
  leftForGood(m) {
    const id = tables.playerIdOf(m.n);
    if (!this.table || !id || !this.table.seated.has(id)) return;
    this.table.seated.delete(id);
    const name = this.table.name;
    this.reportTable((r) => r.leave(name, id));
  }

  // Reports of one table go out in order, each after the one before it has been answered.
  reportTable(send) {
    const r = tables.reporter();
    if (!r.enabled) return;
    this.tableReports = this.tableReports.then(() => send(r)).catch(() => {});
  }

  tellPlayers(n) {
    if (n === this.playersSent) return;
    this.playersSent = n;
    this.broadcast("players", { n });
  }

  // What the lobby listing shows: the lobby-visible properties that have a value, and the flags.
  lobbyMetadata() {
    const meta = { open: this.isOpen, visible: this.isVisible };
    for (const k of this.lobbyKeys) {
      if (this.props[k] !== undefined) meta[k] = this.props[k];
    }
    return meta;
  }

  async publishListing() {
    this.listing.metadata = this.lobbyMetadata();
    if ("markModified" in this.listing) this.listing.markModified("metadata");
    await this.listing.save();
    updateLobby(this);
  }

  onJoin(client, options) {
    let name;
    try {
      name = memberName(options && options.name);
    } catch (e) {
      throw new ServerError(4216, e.message);
    }
    const m = { a: this.nextMember++, n: name, inactive: false, client, rejoin: undefined,
      key: players.keyOf(name, client.sessionId) };
    this.members.set(client.sessionId, m);
    players.add(m.key);
    if (this.master === 0) this.master = m.a;
    this.broadcast("in", { a: m.a, n: m.n }, { except: client });
    this.welcome(client, m);
  }

  // First frames of a join or rejoin: the room, then the buffered calls of the others.
  welcome(client, m) {
    client.send("room", {
      id: this.roomId, you: m.a, master: this.master, max: this.maxClients,
      members: [...this.members.values()].map((x) => ({ a: x.a, n: x.n, i: x.inactive })),
      p: this.props, open: this.isOpen, visible: this.isVisible,
    });
    for (const call of this.buffered) {
      if (call.f !== m.a) client.send("rpc", call);
    }
    client.send("players", { n: players.count() });
  }

  activeMembers() {
    return [...this.members.values()].filter((x) => !x.inactive);
  }

  // The master stays while it is active; when it goes, the earliest active member takes over.
  handOverMaster() {
    const active = this.activeMembers();
    if (active.some((x) => x.a === this.master)) return;
    if (active.length === 0) { this.master = 0; return; }
    this.master = Math.min(...active.map((x) => x.a));
    this.broadcast("master", { a: this.master });
  }

  async onLeave(client, consented) {
    const m = this.members.get(client.sessionId);
    if (!m) return;
    players.remove(m.key);   // its socket is gone, whether or not the seat is kept
    const othersActive = this.activeMembers().some((x) => x !== m);
    if (consented || !othersActive) {
      this.members.delete(client.sessionId);
      this.leftForGood(m);
      this.broadcast("out", { a: m.a, i: false }, { except: client });
      this.handOverMaster();
      if (this.activeMembers().length === 0) this.closeAbandoned();
      return;
    }
    // A drop: the member becomes inactive and its seat waits for it with no time limit.
    let reconnection;
    try {
      reconnection = this.allowReconnection(client, "manual");
    } catch (e) {
      reconnection = Promise.reject(e);
    }
    m.inactive = true;
    m.rejoin = reconnection;
    this.broadcast("out", { a: m.a, i: true }, { except: client });
    this.handOverMaster();
    let back;
    try {
      back = await reconnection;
    } catch {
      // Gone for good: the room emptied, or the seat could not be kept.
      if (this.members.get(client.sessionId) === m) {
        this.members.delete(client.sessionId);
        this.leftForGood(m);
        if (this._internalState !== 2) this.broadcast("out", { a: m.a, i: false });
      }
      return;
    }
    m.inactive = false;
    m.rejoin = undefined;
    m.client = back;
    players.add(m.key);
    this.broadcast("in", { a: m.a, n: m.n }, { except: back });
    if (this.master === 0) this.handOverMaster();
    this.welcome(back, m);
  }

  // No active member is left: the inactive seats are given up and the room goes away.
  closeAbandoned() {
    for (const x of this.members.values()) {
      if (x.rejoin && typeof x.rejoin.reject === "function") x.rejoin.reject(new Error("room abandoned"));
    }
  }

  // Every refusal is answered; the log gets at most REFUSALS_LOGGED lines per room and 10 s, then a
  // count of the lines left out, so a flood of bad frames cannot flood the log.
  refuse(client, why) {
    client.send("refused", { why });
    const now = Date.now();
    if (!this.refusalWindow || now - this.refusalWindow.start >= 10000) {
      if (this.refusalWindow && this.refusalWindow.skipped > 0) {
        log(`ludo ${this.roomId}: ${this.refusalWindow.skipped} more refused frames not logged`);
      }
      this.refusalWindow = { start: now, logged: 0, skipped: 0 };
    }
    if (this.refusalWindow.logged >= REFUSALS_LOGGED) { this.refusalWindow.skipped++; return; }
    this.refusalWindow.logged++;
    const m = this.members.get(client.sessionId);
    log(`ludo ${this.roomId}: refused a frame from member ${m ? m.a : "?"} (${client.sessionId}): ${why}`);
  }

  // Frames are decoded here rather than in the framework so that a payload that is not
  // MessagePack is refused like any other bad frame, without dropping the sender.
  _onMessage(client, buffer) {
    if (!buffer || buffer[0] !== Protocol.ROOM_DATA) return super._onMessage(client, buffer);
    if (client.state === ClientState.LEAVING) return undefined;
    // Events, most of a table's traffic, go from bytes to bytes when they are in the usual form.
    if (buffer[1] === 0xa2 && buffer[2] === 0x65 && buffer[3] === 0x76) {
      const m = this.members.get(client.sessionId);
      if (!m || m.inactive) return undefined;
      const out = relayedEvent(buffer, m.a);
      if (out !== undefined) {
        // The code sits at byte 7 (a positive fixint, or 0xcc and one byte).
        if (out[7] === 0xcc) this.noteEvent(m, out[8]);
        this.toOthers(client, out);
        return undefined;
      }
    }
    const it = { offset: 1 };
    let type;
    let message;
    try {
      type = decode.stringCheck(buffer, it) ? decode.string(buffer, it) : decode.number(buffer, it);
      message = buffer.byteLength > it.offset ? unpack(buffer.subarray(it.offset, buffer.byteLength)) : undefined;
    } catch {
      this.refuse(client, "payload is not MessagePack");
      return undefined;
    }
    try {
      this.dispatch(client, type, message);
    } catch (e) {
      if (e instanceof Refusal) this.refuse(client, e.message);
      else this.onUncaughtException(e, "onMessage");
    }
    return undefined;
  }

  // One encoded frame to every client of the room but the sender (those still joining get it
  // after their ack, as with broadcast).
  toOthers(sender, frame) {
    const all = this.clients;
    for (let i = all.length - 1; i >= 0; i--) {
      const c = all[i];
      if (c !== sender) c.enqueueRaw(frame);
    }
  }

  dispatch(client, type, message) {
    const m = this.members.get(client.sessionId);
    if (!m || m.inactive) return;
    if (!Object.prototype.hasOwnProperty.call(frames, type)) {
      throw new Refusal(`unknown frame type "${String(type).slice(0, 32)}"`);
    }
    const payload = frames[type](message);
    if (type === "ev") {
      this.noteEvent(m, payload.c);
      this.broadcast("ev", { c: payload.c, d: payload.d, f: m.a }, { except: client });
    } else if (type === "rpc") {
      const call = { n: payload.n, a: payload.a, f: m.a };
      this.broadcast("rpc", call, { except: client });
      if (payload.b) {
        if (this.buffered.length < LIMITS.bufferedCalls) this.buffered.push(call);
        else throw new Refusal(`buffered calls full (${LIMITS.bufferedCalls}): relayed, not kept`);
      }
    } else if (type === "prop") {
      this.changeProps(m, payload);
    }
  }

  changeProps(m, change) {
    if (m.a !== this.master) throw new Refusal("only the master changes properties");
    const next = { ...this.props };
    for (const [k, v] of Object.entries(change.p)) {
      if (v === null) delete next[k];
      else next[k] = v;
    }
    if (Object.keys(next).length > LIMITS.propCount) throw new Refusal("too many properties");
    this.props = next;
    if (typeof next.m === "string") this.listing.m = next.m;
    if (change.open !== undefined && change.open !== this.isOpen) {
      this.isOpen = change.open;
      if (this.isOpen) this.unlock(); else this.lock();
    }
    if (change.visible !== undefined && change.visible !== this.isVisible) {
      this.isVisible = change.visible;
      this.setPrivate(!this.isVisible);
    }
    this.broadcast("prop", { p: change.p, open: this.isOpen, visible: this.isVisible });
    this.publishListing().catch((e) => log(`ludo ${this.roomId}: listing update failed: ${e.message}`));
  }

  async onDispose() {
    liveRooms.delete(this);
    if (this.table) {
      const name = this.table.name;
      this.reportTable((r) => r.end(name));
    }
    if (this.idClaimed) {
      try {
        await this.presence.hdel(ROOM_IDS, this.idClaimed);
      } catch (e) {
        log(`ludo ${this.roomId}: could not free the id: ${e.message}`);
      }
    }
  }

  onUncaughtException(err, methodName) {
    log(`ludo ${this.roomId}: error in ${methodName}: ${err && err.stack ? err.stack : err}`);
  }
}

module.exports = { LudoRoom, ROOM_IDS, matchMaker };
