#!/usr/bin/env node
"use strict";
// Room service benchmark: the relay load of a Ludo table (rooms of four, one event per member every
// 0.5 s, each delivered to the three others) against our "ludo" room and, side by side in the same
// run, a bare relay room of the same framework that only forwards. For each room count it prints
// deliveries per second, p50/p99 latency (send to receive), and the service process's CPU and memory.
//
//   node bench/rooms/bench.js [--rooms 500,1000] [--seconds 15] [--warmup 5] [--loaders 4] [--repeat 3]
//                             [--kinds ludo,relay] [--service-flags "..."] [--load-flags "..."]
//
// The service gets the node flags it always runs with (server/rooms/src/launch.js) unless
// --service-flags says otherwise; the load processes get the same unless --load-flags does.
// BENCH_DETAIL=1 prints each run's tail (p90 to p99.9); BENCH_SERVICE_LOG=FILE keeps what the
// service writes (for example with --service-flags "--trace-gc").
//
// The two rooms are run one after the other, alternating, --repeat times each; each figure printed
// is the median of the runs, so that other work on the machine weighs less on the comparison.
//
// Everything runs on 127.0.0.1; each service process and load process is started here and stopped
// by its pid. Not part of the test suite.

const path = require("node:path");
const fs = require("node:fs");
const { spawn, fork, execSync } = require("node:child_process");

const MAIN = path.join(__dirname, "..", "..", "server", "rooms", "main.js");
// The service runs with the node flags it is started with everywhere (scripts/run, the tests).
const { NODE_FLAGS } = require("../../server/rooms/src/launch");
// The load processes' own collections would show in the latency they measure: the same room.
const LOAD_FLAGS = NODE_FLAGS;
const LOAD = path.join(__dirname, "load.js");

function args() {
  const o = { rooms: [500, 1000], seconds: 15, warmup: 5, loaders: 4, repeat: 3, kinds: ["ludo", "relay"],
    serviceFlags: NODE_FLAGS, loadFlags: LOAD_FLAGS };
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    const v = a[i + 1];
    if (a[i] === "--rooms") { o.rooms = v.split(",").map(Number); i++; }
    else if (a[i] === "--seconds") { o.seconds = Number(v); i++; }
    else if (a[i] === "--warmup") { o.warmup = Number(v); i++; }
    else if (a[i] === "--loaders") { o.loaders = Number(v); i++; }
    else if (a[i] === "--kinds") { o.kinds = v.split(","); i++; }
    else if (a[i] === "--repeat") { o.repeat = Number(v); i++; }
    else if (a[i] === "--service-flags") { o.serviceFlags = v.split(" ").filter(Boolean); i++; }
    else if (a[i] === "--load-flags") { o.loadFlags = v.split(" ").filter(Boolean); i++; }
    else { console.error(`unknown option ${a[i]}`); process.exit(2); }
  }
  return o;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const TICK = Number(execSync("getconf CLK_TCK").toString().trim()) || 100;

function cpuSeconds(pid) {
  const f = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const rest = f.slice(f.lastIndexOf(")") + 2).split(" ");
  return (Number(rest[11]) + Number(rest[12])) / TICK;   // utime + stime
}

function memoryMB(pid) {
  const s = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  const kb = (k) => Number((new RegExp(`${k}:\\s+(\\d+)`).exec(s) || [0, 0])[1]);
  return { rss: kb("VmRSS") / 1024, peak: kb("VmHWM") / 1024 };
}

function startService(flags) {
  return new Promise((resolve, reject) => {
    const proc = spawn(process.execPath, [...flags, MAIN, "--port", "0", "--with-bare-relay"], { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    // BENCH_SERVICE_LOG=FILE keeps what the service writes (for example with --trace-gc).
    const keep = process.env.BENCH_SERVICE_LOG ? fs.createWriteStream(process.env.BENCH_SERVICE_LOG, { flags: "a" }) : null;
    proc.stderr.on("data", (d) => { if (keep) keep.write(d); });
    proc.stdout.on("data", (d) => {
      if (keep) keep.write(d);
      out += d;
      const m = /listening on [^:]+:(\d+)/.exec(out);
      if (m) resolve({ proc, port: Number(m[1]) });
    });
    proc.on("exit", (c) => reject(new Error(`service exited ${c}`)));
  });
}

function stop(proc) {
  return new Promise((resolve) => {
    if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
    const t = setTimeout(() => { try { process.kill(proc.pid, "SIGKILL"); } catch { /* gone */ } }, 5000);
    proc.once("exit", () => { clearTimeout(t); resolve(); });
    try { process.kill(proc.pid, "SIGTERM"); } catch { resolve(); }
  });
}

function ask(loader, msg, want) {
  return new Promise((resolve) => {
    const on = (m) => { if (want(m)) { loader.off("message", on); resolve(m); } };
    loader.on("message", on);
    if (msg) loader.send(msg);
  });
}

function percentile(hist, bucketMs, total, q) {
  const target = Math.ceil(total * q);
  let seen = 0;
  for (const [i, n] of hist) {
    seen += n;
    if (seen >= target) return (i + 0.5) * bucketMs;
  }
  return NaN;
}

async function runOne(kind, rooms, o) {
  const svc = await startService(o.serviceFlags);
  const loaders = [];
  try {
    const per = Math.ceil(rooms / o.loaders);
    let left = rooms;
    for (let i = 0; i < o.loaders && left > 0; i++) {
      const n = Math.min(per, left);
      left -= n;
      loaders.push(fork(LOAD, [String(svc.port), kind, String(n), "4"],
        { execArgv: o.loadFlags, stdio: ["ignore", "inherit", "inherit", "ipc"] }));
    }
    const ready = await Promise.all(loaders.map((l) => ask(l, null, (m) => m.ready !== undefined || m.error)));
    const bad = ready.find((m) => m.error);
    if (bad) throw new Error(`filling rooms failed: ${bad.error}`);
    for (const l of loaders) l.send("go");
    await sleep(o.warmup * 1000);
    for (const l of loaders) l.send("reset");
    const cpu0 = cpuSeconds(svc.proc.pid);
    const t0 = process.hrtime.bigint();
    await sleep(o.seconds * 1000);
    const reports = await Promise.all(loaders.map((l) => ask(l, "report", (m) => m.deliveries !== undefined)));
    const wall = Number(process.hrtime.bigint() - t0) / 1e9;
    const cpu = cpuSeconds(svc.proc.pid) - cpu0;
    const mem = memoryMB(svc.proc.pid);
    const merged = new Map();
    let deliveries = 0;
    let sent = 0;
    let closes = 0;
    for (const r of reports) {
      deliveries += r.deliveries; sent += r.sent; closes += r.closes;
      for (const [i, n] of r.hist) merged.set(i, (merged.get(i) || 0) + n);
    }
    const hist = [...merged.entries()].sort((a, b) => a[0] - b[0]);
    const bucketMs = reports[0].bucketMs;
    return {
      kind, rooms, members: rooms * 4,
      deliveriesPerSecond: deliveries / wall, expectedPerSecond: rooms * 4 * 2 * 3, sentPerSecond: sent / wall,
      p50: percentile(hist, bucketMs, deliveries, 0.5), p99: percentile(hist, bucketMs, deliveries, 0.99),
      cpuPercent: (100 * cpu) / wall, rssMB: mem.rss, peakMB: mem.peak, closes,
      tail: [0.9, 0.95, 0.98, 0.995, 0.999].map((q) => `p${100 * q} ${percentile(hist, bucketMs, deliveries, q).toFixed(1)}`).join(", "),
    };
  } finally {
    for (const l of loaders) l.send("quit");
    await Promise.all(loaders.map((l) => new Promise((r) => { if (l.exitCode !== null) r(); else l.once("exit", r); })));
    await stop(svc.proc);
  }
}

async function main() {
  const o = args();
  console.log(`room relay benchmark: rooms of 4, one event per member every 0.5 s; warm-up ${o.warmup} s, measured ${o.seconds} s, ` +
    `${o.loaders} load processes, median of ${o.repeat} runs each`);
  console.log(`service flags: ${o.serviceFlags.join(" ") || "(none)"}; load flags: ${o.loadFlags.join(" ") || "(none)"}; ` +
    `load average ${require("node:os").loadavg().map((x) => x.toFixed(1)).join(" ")}`);
  console.log("rooms  room   deliveries/s  (expected)  p50 ms  p99 ms  CPU %  RSS MB  peak MB  drops");
  const rows = [];
  const median = (xs) => { const v = [...xs].sort((a, b) => a - b); return v[Math.floor((v.length - 1) / 2)]; };
  for (const rooms of o.rooms) {
    const runs = Object.fromEntries(o.kinds.map((k) => [k, []]));
    for (let i = 0; i < o.repeat; i++) {
      for (const kind of o.kinds) {
        const r = await runOne(kind, rooms, o);
        runs[kind].push(r);
        if (process.env.BENCH_DETAIL) console.log(`       ${kind} run ${i + 1}: p99 ${r.p99.toFixed(1)} ms; ${r.tail} ms`);
      }
    }
    for (const kind of o.kinds) {
      const rs = runs[kind];
      const r = { ...rs[0] };
      for (const f of ["deliveriesPerSecond", "p50", "p99", "cpuPercent", "rssMB", "peakMB"]) r[f] = median(rs.map((x) => x[f]));
      r.closes = rs.reduce((n, x) => n + x.closes, 0);
      rows.push(r);
      console.log(`${String(rooms).padStart(5)}  ${kind.padEnd(5)}  ${r.deliveriesPerSecond.toFixed(0).padStart(12)}  ${`(${r.expectedPerSecond})`.padStart(10)}` +
        `  ${r.p50.toFixed(2).padStart(6)}  ${r.p99.toFixed(2).padStart(6)}  ${r.cpuPercent.toFixed(1).padStart(5)}` +
        `  ${r.rssMB.toFixed(0).padStart(6)}  ${r.peakMB.toFixed(0).padStart(7)}  ${String(r.closes).padStart(5)}`);
    }
    const ours = rows.find((x) => x.rooms === rooms && x.kind === "ludo");
    const bare = rows.find((x) => x.rooms === rooms && x.kind === "relay");
    if (ours && bare) {
      console.log(`       ludo vs relay: deliveries ${(100 * ours.deliveriesPerSecond / bare.deliveriesPerSecond).toFixed(1)} %, ` +
        `CPU ${(100 * ours.cpuPercent / bare.cpuPercent).toFixed(1)} %, p99 ${ours.p99.toFixed(2)} vs ${bare.p99.toFixed(2)} ms`);
    }
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
