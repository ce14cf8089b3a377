"use strict";
// Two service processes sharing one redis-server: a player on each meets the other in one room,
// and the lobby and the player count span both processes.

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const net = require("node:net");
const { startService, stopProcess, freePort, matchmake, request, RawClient, sleep } = require("./helpers");

const haveRedis = spawnSync("redis-server", ["--version"]).status === 0;

let dir;
let redis;
let redisPort;
const services = [];

function waitForPort(port, timeoutMs) {
  const end = Date.now() + timeoutMs;
  return new Promise((resolve, reject) => {
    const tryOnce = () => {
      const s = net.connect(port, "127.0.0.1");
      s.on("connect", () => { s.destroy(); resolve(); });
      s.on("error", () => {
        s.destroy();
        if (Date.now() > end) reject(new Error(`redis-server did not open port ${port}`));
        else setTimeout(tryOnce, 50);
      });
    };
    tryOnce();
  });
}

before(async () => {
  if (!haveRedis) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "korvala-rooms-redis-"));
  // redis-server cannot pick a free port itself: take one, then start it there, in a temp folder.
  redisPort = await freePort();
  redis = spawn("redis-server", ["--port", String(redisPort), "--bind", "127.0.0.1", "--dir", dir,
    "--save", "", "--appendonly", "no", "--daemonize", "no"], { stdio: "ignore" });
  await waitForPort(redisPort, 10000);
  const url = `redis://127.0.0.1:${redisPort}`;
  for (let i = 0; i < 2; i++) {
    // Each process needs its own public address, so its port is chosen before it starts.
    const port = await freePort();
    services.push(await startService(["--port", String(port), "--redis", url, "--public-address", `127.0.0.1:${port}`]));
  }
});

after(async () => {
  for (const s of services) await s.stop();
  if (redis) await stopProcess(redis);
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test("two clients on two processes meet in one room", { skip: !haveRedis && "redis-server is not installed" }, async () => {
  const [s1, s2] = services;
  const m = `ClassicTwoPlayer500x${process.pid}`;
  const created = await matchmake(s1.port, "create", "ludo", { name: "A|p1", maxPlayers: 2, props: { m, c: "Classic/TwoPlayer/500" } });
  // The framework places a new room on the process with the fewest rooms: either one.
  const owner = services.find((s) => created.room.publicAddress === `127.0.0.1:${s.port}`);
  assert.ok(owner, `room on a known process: ${created.room.publicAddress}`);
  const other = owner === s1 ? s2 : s1;
  const a = await RawClient.connect(s1.port, created);
  const roomA = await a.next("room");

  const lobby = await RawClient.connect(other.port, await matchmake(other.port, "joinOrCreate", "lobby", { name: "B|p2" }));
  const listed = await lobby.next("rooms");
  assert.ok(listed.some((r) => r.roomId === roomA.id && r.metadata.c === "Classic/TwoPlayer/500"),
    "the lobby on the other process lists the room");

  // The random join arrives at the process that does not hold the room, and finds it.
  const found = await matchmake(other.port, "join", "ludo", { name: "B|p2", m });
  assert.equal(found.room.roomId, roomA.id);
  assert.equal(found.room.publicAddress, `127.0.0.1:${owner.port}`);
  const b = await RawClient.connect(other.port, found);
  const roomB = await b.next("room");
  assert.equal(roomB.id, roomA.id);
  assert.equal(roomB.you, 2);
  assert.deepEqual(await a.next("in"), { a: 2, n: "B|p2" });
  b.send("ev", { c: 174 });
  assert.deepEqual(await a.next("ev"), { c: 174, d: null, f: 2 });
  a.send("ev", { c: 50, d: "6;0" });
  assert.deepEqual(await b.next("ev"), { c: 50, d: "6;0", f: 1 });

  // A private table's fixed id is taken across processes too.
  const priv = await matchmake(s1.port, "create", "ludo", { name: "A|p1", roomId: "87654321", visible: false, lobby: ["pc"], props: { pc: 500 } });
  assert.equal(priv.room.roomId, "87654321");
  const clash = await matchmake(s2.port, "create", "ludo", { name: "C|p3", roomId: "87654321" });
  assert.equal(clash.error, "room id taken");
  const p = await RawClient.connect(s1.port, priv);
  await p.next("room");

  // Both processes count the players of both, each player once: p1 at two tables on whichever
  // processes, p2 at a table and in the lobby of the other process (the count is refreshed about
  // once a second).
  for (const s of [s1, s2]) {
    let n = 0;
    for (let i = 0; i < 40 && n !== 2; i++) {
      n = (await request(s.port, "GET", "/players")).json.players;
      if (n !== 2) await sleep(100);
    }
    assert.equal(n, 2, `players seen from the process on port ${s.port}`);
  }
  const c = await RawClient.connect(s2.port, await matchmake(s2.port, "joinOrCreate", "lobby", { name: "C|p3" }));
  await c.next("rooms");
  let n = 0;
  for (let i = 0; i < 40 && n !== 3; i++) {
    n = (await request(s1.port, "GET", "/players")).json.players;
    if (n !== 3) await sleep(100);
  }
  assert.equal(n, 3, "a third player in the lobby of the second process, seen from the first");
  await c.leave();
  for (const c of [a, b, p, lobby]) await c.leave();
});
