"use strict";
// The table room's semantics over the real wire, against one service process.

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const WebSocket = require("ws");
const { startService, matchmake, request, RawClient, sleep } = require("./helpers");

let svc;
before(async () => { svc = await startService(["--port", "0"]); });
after(async () => { await svc.stop(); });

let seq = 0;
const uniqueMode = () => `Classic${process.pid}x${++seq}`;

async function create(opts = {}) {
  const m = opts.m || uniqueMode();
  const body = {
    name: opts.name || "Host|p1", maxPlayers: opts.maxPlayers || 4,
    props: { m, c: "Classic/FourPlayer/500", bt: "6,1;2.1,2.2", fp: 1, ...(opts.props || {}) },
    lobby: opts.lobby || ["m", "v", "c"], visible: opts.visible !== false, open: opts.open !== false,
  };
  if (opts.roomId) body.roomId = opts.roomId;
  const res = await matchmake(svc.port, "create", "ludo", body);
  const c = await RawClient.connect(svc.port, res);
  const room = await c.next("room");
  return { c, room, m, res };
}

async function joinById(roomId, name) {
  const c = await RawClient.connect(svc.port, await matchmake(svc.port, "joinById", roomId, { name }));
  return { c, room: await c.next("room") };
}

test("create gives an 8-digit id, member 1 as master and the properties", async () => {
  const { c, room, m } = await create({ maxPlayers: 2 });
  assert.match(room.id, /^[0-9]{8}$/);
  assert.equal(room.you, 1);
  assert.equal(room.master, 1);
  assert.equal(room.max, 2);
  assert.deepEqual(room.members, [{ a: 1, n: "Host|p1", i: false }]);
  assert.equal(room.p.m, m);
  assert.equal(room.p.fp, 1);
  assert.equal(room.open, true);
  assert.equal(room.visible, true);
  assert.equal(typeof (await c.next("players")).n, "number");
  await c.leave();
});

test("join random matches only rooms whose m equals the asked value", async () => {
  const a = await create();
  const miss = await matchmake(svc.port, "join", "ludo", { name: "B|p2", m: `${a.m}other` });
  assert.equal(miss.code, 4211);
  const hit = await matchmake(svc.port, "join", "ludo", { name: "B|p2", m: a.m });
  assert.equal(hit.room.roomId, a.room.id);
  const b = await RawClient.connect(svc.port, hit);
  const rb = await b.next("room");
  assert.equal(rb.you, 2);
  assert.equal(rb.master, 1);
  assert.deepEqual(rb.members.map((x) => x.a), [1, 2]);
  assert.deepEqual(await a.c.next("in"), { a: 2, n: "B|p2" });
  await b.leave();
  await a.c.leave();
});

test("events and calls reach every other member, never the sender", async () => {
  const a = await create();
  const b = await joinById(a.room.id, "B|p2");
  const c = await joinById(a.room.id, "C|p3");
  a.c.send("ev", { c: 50, d: "4;1" });
  for (const x of [b.c, c.c]) assert.deepEqual(await x.next("ev"), { c: 50, d: "4;1", f: 1 });
  b.c.send("ev", { c: 174 });
  for (const x of [a.c, c.c]) assert.deepEqual(await x.next("ev"), { c: 174, d: null, f: 2 });
  c.c.send("rpc", { n: "Chat", a: ["hi", 3] });
  for (const x of [a.c, b.c]) assert.deepEqual(await x.next("rpc"), { n: "Chat", a: ["hi", 3], f: 3 });
  // A marker from someone else shows that everything sent before it has arrived.
  b.c.send("ev", { c: 1 });
  await a.c.next("ev", (p) => p.c === 1);
  await c.c.next("ev", (p) => p.c === 1);
  assert.deepEqual(a.c.received("ev"), []);
  assert.deepEqual(c.c.received("rpc"), []);
  assert.equal(b.c.received("ev").length, 0);
  for (const x of [a, b, c]) await x.c.leave();
});

test("buffered calls reach a late joiner right after the room frame, oldest first, not its sender", async () => {
  const a = await create();
  const b = await joinById(a.room.id, "B|p2");
  a.c.send("rpc", { n: "SyncNames", a: ["Host|p1"], b: true });
  await b.c.next("rpc", (p) => p.n === "SyncNames");
  b.c.send("rpc", { n: "Live", a: [1] });            // not buffered
  b.c.send("rpc", { n: "Seat", a: [2, "B"], b: true });
  await a.c.next("rpc", (p) => p.n === "Seat");
  await b.c.leave();                                 // its buffered call stays
  const late = await RawClient.connect(svc.port, await matchmake(svc.port, "joinById", a.room.id, { name: "C|p3" }));
  const types = [];
  await late.next("players");
  for (const f of late.frames) types.push(f.type);
  assert.equal(types[0], "room");
  const calls = late.received("rpc");
  assert.deepEqual(calls, [{ n: "SyncNames", a: ["Host|p1"], f: 1 }, { n: "Seat", a: [2, "B"], f: 2 }]);
  await late.leave();
  await a.c.leave();
});

test("the master hands over to the earliest active member and everyone is told", async () => {
  const a = await create();
  const b = await joinById(a.room.id, "B|p2");
  const c = await joinById(a.room.id, "C|p3");
  await a.c.leave();
  assert.deepEqual(await b.c.next("out"), { a: 1, i: false });
  assert.deepEqual(await b.c.next("master"), { a: 2 });
  assert.deepEqual(await c.c.next("master"), { a: 2 });
  // Only the master changes properties.
  c.c.send("prop", { p: { x: 1 } });
  assert.match((await c.c.next("refused")).why, /master/);
  b.c.send("prop", { p: { x: 1 } });
  assert.deepEqual(await c.c.next("prop"), { p: { x: 1 }, open: true, visible: true });
  await b.c.leave();
  await c.c.leave();
});

test("a dropped member turns inactive, keeps its seat and number, and rejoins with the buffered calls", async () => {
  const a = await create({ maxPlayers: 2 });
  const b = await joinById(a.room.id, "B|p2");
  a.c.send("rpc", { n: "SyncNames", a: ["x"], b: true });
  await b.c.next("rpc");
  await a.c.drop();
  assert.deepEqual(await b.c.next("out"), { a: 1, i: true });
  assert.deepEqual(await b.c.next("master"), { a: 2 });
  // The seat is still held: a stranger cannot take it.
  const full = await matchmake(svc.port, "joinById", a.room.id, { name: "C|p3" });
  assert.ok(full.error, "the room should be full");
  await sleep(300);
  const res = await matchmake(svc.port, "reconnect", a.room.id, { reconnectionToken: a.c.token });
  assert.equal(res.sessionId, a.c.sessionId);
  const back = await RawClient.connect(svc.port, { ...res, reconnectionToken: a.c.token });
  const room = await back.next("room");
  assert.equal(room.you, 1);
  assert.equal(room.master, 2);
  assert.deepEqual(room.members, [{ a: 1, n: "Host|p1", i: false }, { a: 2, n: "B|p2", i: false }]);
  assert.deepEqual(back.received("rpc"), [], "its own buffered call is not sent back");
  assert.deepEqual(await b.c.next("in"), { a: 1, n: "Host|p1" });
  b.c.send("ev", { c: 9, d: 7 });
  assert.deepEqual(await back.next("ev"), { c: 9, d: 7, f: 2 });
  await back.leave();
  await b.c.leave();
});

test("a room whose last active member drops goes away", async () => {
  const a = await create({ maxPlayers: 2 });
  const b = await joinById(a.room.id, "B|p2");
  await a.c.drop();
  await b.c.next("out");
  await b.c.drop();
  await sleep(1500);
  const res = await matchmake(svc.port, "reconnect", a.room.id, { reconnectionToken: b.c.token });
  assert.ok(res.error, `the room should be gone: ${JSON.stringify(res)}`);
});

test("close (not open, not visible) refuses every join and keeps the members", async () => {
  const a = await create();
  const b = await joinById(a.room.id, "B|p2");
  a.c.send("prop", { p: {}, open: false, visible: false });
  assert.deepEqual(await b.c.next("prop"), { p: {}, open: false, visible: false });
  await sleep(200);
  assert.equal((await matchmake(svc.port, "join", "ludo", { name: "C|p3", m: a.m })).code, 4211);
  assert.ok((await matchmake(svc.port, "joinById", a.room.id, { name: "C|p3" })).error);
  a.c.send("ev", { c: 3 });
  assert.equal((await b.c.next("ev")).c, 3);
  await a.c.leave();
  await b.c.leave();
});

test("fixed 8-digit ids: joinable by id when not visible, taken ids and bad ids refused", async () => {
  const id = String(10000000 + (process.pid % 80000000)).slice(0, 8);
  const a = await create({ roomId: id, visible: false, lobby: ["pc"], props: { pc: 500 }, maxPlayers: 2 });
  assert.equal(a.room.id, id);
  assert.equal(a.room.visible, false);
  const again = await matchmake(svc.port, "create", "ludo", { name: "X|p9", roomId: id });
  assert.equal(again.error, "room id taken");
  assert.equal(again.code, 4213);
  for (const bad of ["1234567", "123456789", "abcdefgh", 12345678]) {
    const r = await matchmake(svc.port, "create", "ludo", { name: "X|p9", roomId: bad });
    assert.ok(r.error, `roomId ${bad} should be refused`);
  }
  // Not joined at random even with no "m" asked.
  assert.ok(!(await matchmake(svc.port, "join", "ludo", { name: "C|p3" })).room ||
            (await matchmake(svc.port, "join", "ludo", { name: "C|p3" })).room.roomId !== id);
  const b = await joinById(id, "B|p2");
  assert.equal(b.room.you, 2);
  await b.c.leave();
  await a.c.leave();
  await sleep(1500);
  const reuse = await create({ roomId: id, visible: false, lobby: ["pc"], props: { pc: 500 } });
  assert.equal(reuse.room.id, id, "the id is free again once the room is gone");
  await reuse.c.leave();
});

test("the lobby lists rooms with their lobby-visible properties and follows changes", async () => {
  const lobby = await RawClient.connect(svc.port, await matchmake(svc.port, "joinOrCreate", "lobby", {}));
  await lobby.next("rooms");
  const a = await create({ props: { hidden: "x" } });
  const [id, listing] = await lobby.next("+", (p) => p[0] === a.room.id);
  assert.equal(id, a.room.id);
  assert.deepEqual(listing.metadata, { open: true, visible: true, m: a.m, c: "Classic/FourPlayer/500" });
  a.c.send("prop", { p: { c: "Classic/FourPlayer/1000" } });
  await lobby.next("+", (p) => p[0] === a.room.id && p[1].metadata.c === "Classic/FourPlayer/1000");
  a.c.send("prop", { p: {}, open: false, visible: false });
  assert.equal(await lobby.next("-", (p) => p === a.room.id), a.room.id);
  // A hostile filter leaves the lobby working.
  lobby.send("filter", { name: "ludo", metadata: { m: "none" } });
  assert.deepEqual(await lobby.next("rooms"), []);
  lobby.send("filter", 5);
  await lobby.next("rooms");
  await a.c.leave();
  await lobby.leave();
});

test("GET /players counts connected players", async () => {
  const a = await create();
  const b = await joinById(a.room.id, "B|p2");
  const r = await request(svc.port, "GET", "/players");
  assert.equal(r.status, 200);
  assert.ok(r.json.players >= 2, JSON.stringify(r.json));
  assert.equal((await request(svc.port, "GET", "/other")).status, 404);
  await a.c.leave();
  await b.c.leave();
});

test("GET /players counts players, not sockets: a player in the lobby and at tables counts once", async () => {
  // A service of its own, so that no other test's sockets are counted.
  const own = await startService(["--port", "0"]);
  const players = async (want) => {
    let n;
    for (let i = 0; i < 40; i++) {
      n = (await request(own.port, "GET", "/players")).json.players;
      if (n === want) return n;
      await sleep(50);
    }
    return n;
  };
  try {
    assert.equal(await players(0), 0);
    const lobbyA = await RawClient.connect(own.port, await matchmake(own.port, "joinOrCreate", "lobby", { name: "Alpha|pA" }));
    await lobbyA.next("rooms");
    assert.equal(await players(1), 1);
    const made = await matchmake(own.port, "create", "ludo", { name: "Alpha|pA", maxPlayers: 2, props: { m: "x" } });
    const tableA = await RawClient.connect(own.port, made);
    await tableA.next("room");
    assert.equal(await players(1), 1, "lobby and table socket of one player");
    // A second device of the same player, at a second table.
    const tableA2 = await RawClient.connect(own.port, await matchmake(own.port, "create", "ludo", { name: "Alpha 2|pA", maxPlayers: 2 }));
    await tableA2.next("room");
    assert.equal(await players(1), 1, "two devices of one player");
    const tableB = await RawClient.connect(own.port, await matchmake(own.port, "joinById", made.room.roomId, { name: "Bravo|pB" }));
    await tableB.next("room");
    // A lobby socket without a name is a player of its own.
    const anonymous = await RawClient.connect(own.port, await matchmake(own.port, "joinOrCreate", "lobby", {}));
    await anonymous.next("rooms");
    assert.equal(await players(3), 3);
    // The members are told the new count too (every 5 s, when it changed).
    assert.equal((await tableB.next("players", (p) => p.n === 3, 7000)).n, 3);
    await tableA.leave();
    assert.equal(await players(3), 3, "Alpha is still in the lobby and at the second table");
    await lobbyA.leave();
    await tableA2.leave();
    assert.equal(await players(2), 2);
    // A dropped member's seat is kept, but its socket is gone: it is not connected.
    await tableB.drop();
    assert.equal(await players(1), 1);
    await anonymous.leave();
    assert.equal(await players(0), 0);
  } finally {
    await own.stop();
  }
});

test("the keepalive drops a socket that stops answering pings and keeps the others", async () => {
  // A service of its own with a short ping period (300 ms): silent after two unanswered pings.
  const own = await startService(["--port", "0", "--keepalive-ms", "300"]);
  try {
    const made = await matchmake(own.port, "create", "ludo", { name: "A|p1", maxPlayers: 2 });
    const a = await RawClient.connect(own.port, made);
    await a.next("room");
    const seat = await matchmake(own.port, "joinById", made.room.roomId, { name: "B|p2" });
    const url = `ws://127.0.0.1:${own.port}/${seat.room.processId}/${seat.room.roomId}?sessionId=${seat.sessionId}`;
    const b = new RawClient(new WebSocket(url, { autoPong: false }), seat);   // never answers a ping
    await b.joined;
    await a.next("in");
    const started = Date.now();
    assert.deepEqual(await a.next("out", () => true, 5000), { a: 2, i: true }, "the silent one turns inactive");
    const took = Date.now() - started;
    assert.ok(took >= 300 && took < 2000, `dropped after ${took} ms`);
    // The answering one is still there several periods later.
    await sleep(1000);
    a.send("ev", { c: 1 });
    assert.equal(a.received("out").length, 0);
    assert.notEqual(await new Promise((r) => { a.ws.once("pong", () => r("pong")); a.ws.ping(); }), undefined);
    await a.leave();
  } finally {
    await own.stop();
  }
});

test("hostile frames are refused and the room keeps working", async () => {
  const a = await create();
  const b = await joinById(a.room.id, "B|p2");
  const cases = [
    { what: "payload not MessagePack", bytes: [0x0d, 0xa2, 0x65, 0x76, 0xc1, 0xdd, 0xff, 0xff, 0xff, 0xff] },
    { what: "unknown type", frame: ["nosuch", { c: 1 }] },
    { what: "numeric type", bytes: [0x0d, 0x07, 0x80] },
    { what: "ev without a map", frame: ["ev", [1, 2]] },
    { what: "ev code out of range", frame: ["ev", { c: 256 }] },
    { what: "ev with a float", frame: ["ev", { c: 1, d: 1.5 }] },
    { what: "ev with a big int", bytes: [0x0d, 0xa2, 0x65, 0x76, 0x82, 0xa1, 0x63, 0x01, 0xa1, 0x64, 0xcf, 0, 0, 0, 1, 0, 0, 0, 0] },
    { what: "ev with extra keys", frame: ["ev", { c: 1, x: 2 }] },
    { what: "rpc without a name", frame: ["rpc", { a: [] }] },
    { what: "rpc with a map argument", frame: ["rpc", { n: "X", a: [{}] }] },
    { what: "prop with a list value", frame: ["prop", { p: { k: [1] } }] },
    { what: "bytes frame", bytes: [0x11, 0xa2, 0x65, 0x76, 1, 2, 3] },
  ];
  for (const k of cases) {
    if (k.bytes) b.c.sendRaw(k.bytes);
    else b.c.send(...k.frame);
    if (k.what !== "bytes frame") await b.c.next("refused", () => true, 3000).catch((e) => { throw new Error(`${k.what}: ${e.message}`); });
  }
  b.c.sendRaw([0x0d]);          // a type-less frame
  b.c.sendRaw([0x42, 0x00]);    // an unknown protocol code
  b.c.send("ev", { c: 2, d: "still here" });
  assert.deepEqual(await a.c.next("ev"), { c: 2, d: "still here", f: 2 });
  assert.deepEqual(a.c.received("ev"), [], "nothing refused was relayed");

  // A frame over 4096 bytes ends that socket only; the member may come back.
  b.c.send("ev", { c: 1, d: "x".repeat(5000) });
  assert.equal(await b.c.closed, 1009);
  assert.deepEqual(await a.c.next("out"), { a: 2, i: true });
  a.c.send("ev", { c: 4 });
  const c = await joinById(a.room.id, "C|p3");
  assert.equal(c.room.you, 3);
  a.c.send("ev", { c: 5 });
  assert.equal((await c.c.next("ev")).c, 5);
  // Matchmaking with bad options or a huge body is refused; the service still answers.
  assert.ok((await matchmake(svc.port, "create", "ludo", { maxPlayers: 99 })).error);
  assert.ok((await matchmake(svc.port, "create", "ludo", { props: { m: 5 } })).error);
  assert.equal((await matchmake(svc.port, "joinById", a.room.id, { name: 7 })).code, 4215);
  await request(svc.port, "POST", "/matchmake/create/ludo", "{".repeat(20000)).catch(() => undefined);
  assert.equal((await request(svc.port, "GET", "/players")).status, 200);
  await a.c.leave();
  await c.c.leave();
});

test("events in every encoding are relayed or refused alike, whichever way the room reads them", async () => {
  const a = await create();
  const b = await joinById(a.room.id, "B|p2");
  const ev = (...payload) => [0x0d, 0xa2, 0x65, 0x76, ...payload];
  const str = (n, ch = 0x78) => Array(n).fill(ch);
  const cases = [
    // Forms the room copies from bytes to bytes.
    { what: "c only", bytes: ev(0x81, 0xa1, 0x63, 0x05), want: { c: 5, d: null } },
    { what: "nil", bytes: ev(0x82, 0xa1, 0x63, 0x7f, 0xa1, 0x64, 0xc0), want: { c: 127, d: null } },
    { what: "d before c, uint8 code", bytes: ev(0x82, 0xa1, 0x64, 0x07, 0xa1, 0x63, 0xcc, 0xff), want: { c: 255, d: 7 } },
    { what: "negative fixint", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xff), want: { c: 1, d: -1 } },
    { what: "int8, int16, uint16", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xd1, 0x80, 0x00), want: { c: 1, d: -32768 } },
    { what: "int32 min", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xd2, 0x80, 0, 0, 0), want: { c: 1, d: -2147483648 } },
    { what: "uint32 = int32 max", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xce, 0x7f, 0xff, 0xff, 0xff), want: { c: 1, d: 2147483647 } },
    { what: "empty text", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xa0), want: { c: 1, d: "" } },
    { what: "text of 2048 bytes", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xda, 0x08, 0x00, ...str(2048)), want: { c: 1, d: "x".repeat(2048) } },
    { what: "UTF-8 text", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xa2, 0xc3, 0xa9), want: { c: 1, d: "é" } },
    // Forms only the general way takes, with the same outcome.
    { what: "uint16 code", bytes: ev(0x82, 0xa1, 0x63, 0xcd, 0x00, 0x09, 0xa1, 0x64, 1), want: { c: 9, d: 1 } },
    { what: "map16", bytes: ev(0xde, 0x00, 0x01, 0xa1, 0x63, 3), want: { c: 3, d: null } },
    { what: "whole float", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xcb, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0), want: { c: 1, d: 1 } },
    // Refused either way.
    { what: "code above 255", bytes: ev(0x81, 0xa1, 0x63, 0xcd, 0x01, 0x00) },
    { what: "uint32 above int32", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xce, 0x80, 0, 0, 0) },
    { what: "text over 2048", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x64, 0xda, 0x08, 0x01, ...str(2049)) },
    { what: "no code", bytes: ev(0x81, 0xa1, 0x64, 1) },
    { what: "extra key", bytes: ev(0x82, 0xa1, 0x63, 1, 0xa1, 0x78, 1) },
    { what: "no payload", bytes: ev() },
  ];
  for (const k of cases) {
    b.c.sendRaw(k.bytes);
    b.c.send("ev", { c: 200, d: k.what });   // a marker after each case
    const got = [];
    for (;;) {
      const p = await a.c.next("ev");
      if (p.c === 200 && p.d === k.what) break;
      got.push(p);
    }
    assert.deepEqual(got, k.want ? [{ ...k.want, f: 2 }] : [], k.what);
    if (k.want) assert.deepEqual(b.c.received("refused"), [], k.what);
    else await b.c.next("refused");   // answered to the sender, which stays
  }
  assert.deepEqual(b.c.received("refused"), []);
  await b.c.leave();
  await a.c.leave();
});

test("buffered calls are bounded per room", async () => {
  const a = await create();
  for (let i = 0; i < 70; i++) a.c.send("rpc", { n: "B", a: [i], b: true });
  assert.match((await a.c.next("refused")).why, /buffered calls full/);
  const b = await joinById(a.room.id, "B|p2");
  await b.c.next("players");
  assert.equal(b.c.received("rpc").length, 64);
  await b.c.leave();
  await a.c.leave();
});

test("the framework's own JS client meets a raw client in a table room", async () => {
  const { Client } = require("colyseus.js");
  const a = await create();
  const js = new Client(`http://127.0.0.1:${svc.port}`);
  const room = await js.joinById(a.room.id, { name: "Js|p7" });
  const got = { room: undefined, ev: [] };
  room.onMessage("room", (m) => { got.room = m; });
  room.onMessage("ev", (m) => got.ev.push(m));
  room.onMessage("*", () => {});
  assert.deepEqual(await a.c.next("in"), { a: 2, n: "Js|p7" });
  room.send("ev", { c: 51, d: "2;1;6" });
  assert.deepEqual(await a.c.next("ev"), { c: 51, d: "2;1;6", f: 2 });
  a.c.send("ev", { c: 52, d: 3 });
  for (let i = 0; i < 50 && got.ev.length === 0; i++) await sleep(20);
  assert.equal(got.room.you, 2);
  assert.deepEqual(got.ev, [{ c: 52, d: 3, f: 1 }]);
  await room.leave(true);
  assert.deepEqual(await a.c.next("out"), { a: 2, i: false });
  await a.c.leave();
});

test("a flood of bad frames is answered frame by frame but logged in a bounded number of lines", async () => {
  const a = await create();
  for (let i = 0; i < 300; i++) a.c.send("zz", {});
  for (let i = 0; i < 300; i++) await a.c.next("refused");
  a.c.send("ev", { c: 1 });   // the room still relays
  const b = await joinById(a.room.id, "B|p2");
  a.c.send("ev", { c: 2 });
  assert.equal((await b.c.next("ev")).c, 2);
  const lines = svc.stderr().split("\n").filter((l) => l.includes(`ludo ${a.room.id}: refused`));
  assert.ok(lines.length <= 20, `${lines.length} log lines`);
  await b.c.leave();
  await a.c.leave();
});
