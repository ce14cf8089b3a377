"use strict";
// Test fixture: start the service as a child process, and a raw client that speaks the wire
// protocol byte for byte (matchmaking over HTTP, then the room socket), like the game client does.

const { spawn } = require("node:child_process");
const http = require("node:http");
const net = require("node:net");
const path = require("node:path");
const WebSocket = require("ws");
const { Packr, unpack } = require("msgpackr");

const packr = new Packr({ useRecords: false });
const MAIN = path.join(__dirname, "..", "main.js");
const { NODE_FLAGS } = require("../src/launch");

// Starts `main.js` with the given arguments; resolves once it printed its listening line.
function startService(args = [], { env } = {}) {
  return new Promise((resolve, reject) => {
    const proc = spawn(process.execPath, [...NODE_FLAGS, MAIN, ...args], { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
    let out = "";
    let err = "";
    const timer = setTimeout(() => { kill(proc); reject(new Error(`no listening line; stderr: ${err}`)); }, 10000);
    proc.stdout.on("data", (d) => {
      out += d;
      const m = /^korvala-rooms listening on ([^:\s]+):(\d+)\n/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ proc, host: m[1], port: Number(m[2]), stderr: () => err, stop: () => stopProcess(proc) });
      }
    });
    proc.stderr.on("data", (d) => { err += d; });
    proc.on("exit", (code) => { clearTimeout(timer); reject(new Error(`exited ${code}: ${err}`)); });
  });
}

function kill(proc) {
  try { process.kill(proc.pid, "SIGKILL"); } catch { /* already gone */ }
}

// Stops a process we started, by its pid: SIGTERM, then SIGKILL if it lingers.
function stopProcess(proc) {
  return new Promise((resolve) => {
    if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
    const t = setTimeout(() => kill(proc), 5000);
    proc.once("exit", () => { clearTimeout(t); resolve(); });
    try { process.kill(proc.pid, "SIGTERM"); } catch { resolve(); }
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => { const { port } = s.address(); s.close(() => resolve(port)); });
    s.on("error", reject);
  });
}

function request(port, method, urlPath, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : Buffer.from(typeof body === "string" ? body : JSON.stringify(body));
    const req = http.request({ host: "127.0.0.1", port, method, path: urlPath,
      headers: { "Content-Type": "application/json", Accept: "application/json", ...(data ? { "Content-Length": data.length } : {}) } }, (res) => {
      let text = "";
      res.on("data", (c) => { text += c; });
      res.on("end", () => {
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, json, text });
      });
    });
    req.on("error", reject);
    if (data) req.write(data);
    req.end();
  });
}

function matchmake(port, method, arg, options = {}) {
  return request(port, "POST", `/matchmake/${method}/${arg}`, options).then((r) => r.json);
}

function encodeFrame(type, payload) {
  const t = Buffer.from(type, "ascii");
  const head = Buffer.from([0x0d, 0xa0 | t.length, ...t]);
  return payload === undefined ? head : Buffer.concat([head, packr.pack(payload)]);
}

function decodeType(buf, offset) {
  const b = buf[offset];
  if ((b & 0xe0) === 0xa0) {
    const n = b & 0x1f;
    return [buf.toString("utf8", offset + 1, offset + 1 + n), offset + 1 + n];
  }
  return [b, offset + 1];   // small numbers only; the service never sends others
}

// A member of a room over a raw socket. Received ROOM_DATA frames are kept in order.
class RawClient {
  constructor(ws, reservation) {
    this.ws = ws;
    this.reservation = reservation;
    this.sessionId = reservation.sessionId;
    this.roomId = reservation.room.roomId;
    this.frames = [];
    this.waiters = [];
    this.token = undefined;
    this.closed = new Promise((resolve) => ws.on("close", (code) => resolve(code)));
    this.joined = new Promise((resolve, reject) => {
      ws.on("message", (data) => {
        const buf = Buffer.from(data);
        if (buf[0] === 0x0a) {
          const n = buf[1];
          this.token = buf.toString("ascii", 2, 2 + n);
          ws.send(Buffer.from([0x0a]));
          resolve(this);
        } else if (buf[0] === 0x0b) {
          reject(new Error(`join error frame ${buf.toString("hex")}`));
        } else if (buf[0] === 0x0d) {
          const [type, off] = decodeType(buf, 1);
          const payload = buf.length > off ? unpack(buf.subarray(off)) : undefined;
          this.frames.push({ type, payload });
          this.wake();
        }
      });
      ws.on("error", reject);
      ws.on("close", (code) => reject(new Error(`closed ${code} before the join`)));
    });
  }

  static async connect(port, reservation) {
    if (!reservation || reservation.error) throw new Error(`no seat: ${JSON.stringify(reservation)}`);
    const addr = reservation.room.publicAddress || `127.0.0.1:${port}`;
    let url = `ws://${addr}/${reservation.room.processId}/${reservation.room.roomId}?sessionId=${reservation.sessionId}`;
    if (reservation.reconnectionToken) url += `&reconnectionToken=${reservation.reconnectionToken}`;
    const c = new RawClient(new WebSocket(url), reservation);
    return c.joined;
  }

  wake() {
    for (const w of [...this.waiters]) w();
  }

  // Resolves with the first not yet taken frame of that type (and what matches `pred`).
  next(type, pred = () => true, timeoutMs = 3000) {
    return new Promise((resolve, reject) => {
      const look = () => {
        const i = this.frames.findIndex((f) => f.type === type && pred(f.payload));
        if (i < 0) return false;
        const [f] = this.frames.splice(i, 1);
        done();
        resolve(f.payload);
        return true;
      };
      const done = () => { clearTimeout(timer); this.waiters = this.waiters.filter((w) => w !== waiter); };
      const waiter = () => { look(); };
      const timer = setTimeout(() => { done(); reject(new Error(`no "${type}" frame within ${timeoutMs} ms; have ${JSON.stringify(this.frames.map((f) => f.type))}`)); }, timeoutMs);
      this.waiters.push(waiter);
      look();
    });
  }

  // Frames of that type received so far (not taken).
  received(type) {
    return this.frames.filter((f) => f.type === type).map((f) => f.payload);
  }

  send(type, payload) { this.ws.send(encodeFrame(type, payload)); }
  sendRaw(bytes) { this.ws.send(Buffer.from(bytes)); }
  leave() { this.ws.send(Buffer.from([0x0c])); return this.closed; }
  drop() { this.ws.terminate(); return this.closed; }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

module.exports = { startService, stopProcess, freePort, request, matchmake, RawClient, encodeFrame, sleep, packr };
