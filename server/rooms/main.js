#!/usr/bin/env node
"use strict";
// korvala-rooms --port N [--host 127.0.0.1] [--redis URL] [--public-address HOST:PORT] [--backend URL]
//
// The room service: tables ("ludo") and the lobby listing ("lobby") on Colyseus. Prints
// "korvala-rooms listening on HOST:PORT" as its first line on standard output once it accepts
// connections (--port 0 takes a free port). With --redis several processes share one Redis for
// presence and the room listing; each then needs its own --public-address (the address clients
// reach its sockets at). With --backend (or KORVALA_BACKEND_URL) and the service key in
// KORVALA_SERVICE_KEY it reports started tables and leavers to korvala-server (src/tables.js).
// Stops cleanly on SIGTERM or SIGINT.

const http = require("http");
const { Server, matchMaker } = require("@colyseus/core");
const { WebSocketTransport } = require("@colyseus/ws-transport");
const { LudoRoom } = require("./src/LudoRoom");
const { SafeLobbyRoom } = require("./src/SafeLobbyRoom");
const players = require("./src/players");
const { startKeepalive } = require("./src/keepalive");
const log = require("./src/log");
const tables = require("./src/tables");

const MAX_FRAME = 4096;         // bytes of one client frame
const MAX_HTTP_BODY = 16384;    // bytes of one matchmaking request
const PINGS_MISSED = 2;         // a socket is dropped after this many pings without a pong

function usage(msg) {
  if (msg) process.stderr.write(`korvala-rooms: ${msg}\n`);
  process.stderr.write("usage: main.js --port N [--host ADDRESS] [--redis URL] [--public-address HOST:PORT] [--backend URL]\n");
  process.exit(2);
}

function parseArgs(argv) {
  const opt = { port: 2567, host: "127.0.0.1", redis: undefined, publicAddress: undefined, relay: false, keepaliveMs: 3000,
    backend: process.env.KORVALA_BACKEND_URL || undefined };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${a} needs a value`);
      return argv[++i];
    };
    if (a === "--port") {
      const v = value();
      if (!/^[0-9]+$/.test(v) || Number(v) > 65535) usage(`bad port "${v}"`);
      opt.port = Number(v);
    } else if (a === "--host") opt.host = value();
    else if (a === "--redis") opt.redis = value();
    else if (a === "--public-address") opt.publicAddress = value();
    else if (a === "--backend") {                           // korvala-server's base address
      const v = value();
      if (!/^https?:\/\/[^\s]+$/.test(v)) usage(`bad backend address "${v}"`);
      opt.backend = v;
    }
    else if (a === "--with-bare-relay") opt.relay = true;   // benchmarks only: a room that just forwards
    else if (a === "--keepalive-ms") {                      // tests only: the ping period (3000)
      const v = value();
      if (!/^[0-9]+$/.test(v) || Number(v) < 30) usage(`bad keepalive period "${v}"`);
      opt.keepaliveMs = Number(v);
    }
    else if (a === "--help" || a === "-h") usage();
    else usage(`unknown option "${a}"`);
  }
  return opt;
}

// Our own HTTP routes; the framework takes every /matchmake request before this runs.
function route(req, res) {
  if (req.method === "GET" && req.url.split("?")[0] === "/players") {
    players.refresh().then((n) => {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ players: n }));
    });
    return;
  }
  res.writeHead(404, { "Content-Type": "application/json" });
  res.end(JSON.stringify({ error: "not found" }));
}

async function main() {
  const opt = parseArgs(process.argv.slice(2));
  tables.configure({ url: opt.backend, key: process.env.KORVALA_SERVICE_KEY });

  // One misbehaving client or a failed store call must never end the process.
  process.on("uncaughtException", (e) => log(`uncaught: ${e && e.stack ? e.stack : e}`));
  process.on("unhandledRejection", (e) => log(`unhandled rejection: ${e && e.stack ? e.stack : e}`));

  const httpServer = http.createServer(route);
  httpServer.headersTimeout = 10000;
  httpServer.requestTimeout = 15000;
  const logger = { debug() {}, info: (...a) => log(a.join(" ")), warn: (...a) => log(a.join(" ")), error: (...a) => log(a.join(" ")), trace() {} };
  // The framework's keepalive is off (pingInterval 0): ours pings the same way, spread out.
  const transport = new WebSocketTransport({ server: httpServer, pingInterval: 0, maxPayload: MAX_FRAME });
  const serverOptions = {
    transport,
    greet: false,
    devMode: false,
    gracefullyShutdown: false,
    logger,
  };
  if (opt.redis) {
    const { RedisPresence } = require("@colyseus/redis-presence");
    const { RedisDriver } = require("@colyseus/redis-driver");
    serverOptions.presence = new RedisPresence(opt.redis);
    serverOptions.driver = new RedisDriver(opt.redis);
  }
  if (opt.publicAddress) serverOptions.publicAddress = opt.publicAddress;
  const gs = new Server(serverOptions);

  // Matchmaking bodies are small JSON maps: a larger one is cut off before it is buffered.
  httpServer.prependListener("request", (req) => {
    let total = 0;
    req.on("data", (chunk) => {
      total += chunk.length;
      if (total > MAX_HTTP_BODY) {
        log(`http: request body over ${MAX_HTTP_BODY} bytes refused`);
        req.destroy();
      }
    });
  });

  gs.define("ludo", LudoRoom).filterBy(["m"]).enableRealtimeListing();
  gs.define("lobby", SafeLobbyRoom);
  if (opt.relay) gs.define("relay", require("./src/BareRelayRoom").BareRelayRoom);

  let stopping = false;
  const stop = async (signal) => {
    if (stopping) return;
    stopping = true;
    log(`korvala-rooms: ${signal}, stopping`);
    const force = setTimeout(() => process.exit(0), 5000);
    force.unref();
    await players.stop();
    try {
      await gs.gracefullyShutdown(false);
    } catch (e) {
      log(`shutdown: ${e.message}`);
    }
    process.exit(0);
  };
  process.on("SIGTERM", () => stop("SIGTERM"));
  process.on("SIGINT", () => stop("SIGINT"));

  await gs.listen(opt.port, opt.host);
  startKeepalive(transport.wss, opt.keepaliveMs, PINGS_MISSED);
  players.start();
  const port = httpServer.address().port;
  process.stdout.write(`korvala-rooms listening on ${opt.host}:${port}\n`);
  log(`korvala-rooms: process ${matchMaker.processId}${opt.redis ? " with redis" : ""}` +
      `${opt.publicAddress ? `, public address ${opt.publicAddress}` : ""}`);
}

main().catch((e) => {
  log(`korvala-rooms: ${e && e.stack ? e.stack : e}`);
  process.exit(1);
});
