"use strict";
// One load process of the room benchmark (started by bench.js): fills its share of rooms with four
// members each, then every member raises one event every 0.5 s carrying its send time. All members
// of a room live in this process, so send and receive times come from one clock.

const path = require("node:path");
const http = require("node:http");
const { createRequire } = require("node:module");
const { performance } = require("node:perf_hooks");

const roomsRequire = createRequire(path.join(__dirname, "..", "..", "server", "rooms", "package.json"));
const WebSocket = roomsRequire("ws");
const { Packr, unpack } = roomsRequire("msgpackr");
const packr = new Packr({ useRecords: false });

const [port, kind, roomCount, memberCount] = [Number(process.argv[2]), process.argv[3], Number(process.argv[4]), Number(process.argv[5] || 4)];
const agent = new http.Agent({ keepAlive: true, maxSockets: 16 });
const EV_HEAD = Buffer.from([0x0d, 0xa2, 0x65, 0x76]);   // ROOM_DATA, type "ev"
const BUCKET_MS = 0.05;
const BUCKETS = 200000;                                   // up to 10 s
let hist = new Uint32Array(BUCKETS);
let deliveries = 0;
let sent = 0;
let closes = 0;
const clients = [];

function post(urlPath, body) {
  return new Promise((resolve, reject) => {
    const data = Buffer.from(JSON.stringify(body));
    const req = http.request({ host: "127.0.0.1", port, method: "POST", path: urlPath, agent,
      headers: { "Content-Type": "application/json", Accept: "application/json", "Content-Length": data.length } }, (res) => {
      let t = "";
      res.on("data", (c) => { t += c; });
      res.on("end", () => { try { resolve(JSON.parse(t)); } catch (e) { reject(e); } });
    });
    req.on("error", reject);
    req.end(data);
  });
}

function onFrame(buf) {
  if (buf[0] !== 0x0d || buf[1] !== 0xa2 || buf[2] !== 0x65 || buf[3] !== 0x76) return;
  const now = performance.now();
  const p = unpack(buf.subarray(4));
  const ms = now - Number(p.d);
  deliveries++;
  let b = Math.floor(ms / BUCKET_MS);
  if (b < 0) b = 0;
  if (b >= BUCKETS) b = BUCKETS - 1;
  hist[b]++;
}

function connect(seat) {
  return new Promise((resolve, reject) => {
    const r = seat.room;
    const ws = new WebSocket(`ws://127.0.0.1:${port}/${r.processId}/${r.roomId}?sessionId=${seat.sessionId}`);
    ws.on("message", (data) => {
      const buf = Buffer.isBuffer(data) ? data : Buffer.from(data);
      if (buf[0] === 0x0a) { ws.send(Buffer.from([0x0a])); resolve(ws); } else onFrame(buf);
    });
    ws.on("error", reject);
    ws.on("close", () => { closes++; });
  });
}

async function fillRoom(i) {
  const name = (k) => `Bench${k}|b${process.pid}_${i}_${k}`;
  const created = kind === "ludo"
    ? await post("/matchmake/create/ludo", { name: name(0), maxPlayers: memberCount, props: { m: `Bench${i}`, c: "Classic/FourPlayer/500" } })
    : await post(`/matchmake/create/${kind}`, { name: name(0) });
  if (created.error) throw new Error(created.error);
  clients.push(await connect(created));
  for (let k = 1; k < memberCount; k++) {
    const seat = await post(`/matchmake/joinById/${created.room.roomId}`, { name: name(k) });
    if (seat.error) throw new Error(seat.error);
    clients.push(await connect(seat));
  }
}

async function fill() {
  let next = 0;
  const lane = async () => { while (next < roomCount) await fillRoom(next++); };
  await Promise.all(Array.from({ length: 16 }, lane));
}

function go() {
  for (const ws of clients) {
    // Each member starts at its own phase of the half second, like players who joined at different times.
    setTimeout(() => {
      setInterval(() => {
        if (ws.readyState !== WebSocket.OPEN) return;
        ws.send(Buffer.concat([EV_HEAD, packr.pack({ c: 50, d: performance.now().toFixed(3) })]));
        sent++;
      }, 500);
    }, Math.random() * 500);
  }
}

process.on("message", (msg) => {
  if (msg === "go") go();
  else if (msg === "reset") { hist = new Uint32Array(BUCKETS); deliveries = 0; sent = 0; }
  else if (msg === "report") {
    const sparse = [];
    for (let i = 0; i < BUCKETS; i++) if (hist[i]) sparse.push([i, hist[i]]);
    process.send({ deliveries, sent, closes, hist: sparse, bucketMs: BUCKET_MS });
  }
  else if (msg === "quit") { for (const ws of clients) ws.terminate(); setTimeout(() => process.exit(0), 200); }
});

fill().then(() => process.send({ ready: clients.length })).catch((e) => { process.send({ error: String(e && e.message || e) }); });
