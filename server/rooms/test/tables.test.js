"use strict";
// The room service's reports to korvala-server, against a stub HTTP server of the test's own:
// the match start with its fee, people and computer seats, a member who leaves for good, the
// end of the table; the service key on every report and never in the log; and every member
// proving the player of its name with that player's session.

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const http = require("node:http");
const { startService, matchmake, RawClient, sleep } = require("./helpers");

const KEY = "rooms-test-service-key-9Hq4Vt";
let svc;
let stub;
let reports = [];
let checks = [];
const waiters = [];

function startStub() {
  return new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      let body = "";
      req.on("data", (c) => { body += c; });
      req.on("end", () => {
        let json;
        try { json = JSON.parse(body); } catch { json = undefined; }
        if (req.url === "/internal/sessions/check") {
          // The stub's sessions: "tok-<player id>" is that player's, anything else unknown.
          checks.push({ auth: req.headers.authorization, body: json });
          const m = json && typeof json.token === "string" ? /^tok-(LUDO[0-9]{6})$/.exec(json.token) : null;
          if (req.headers.authorization !== `Bearer ${KEY}`) res.writeHead(403);
          else if (m) res.writeHead(200, { "Content-Type": "application/json" });
          else res.writeHead(404, { "Content-Type": "application/json" });
          res.end(m ? JSON.stringify({ player: m[1] }) : '{"error":"Unknown session"}');
          return;
        }
        reports.push({ method: req.method, path: req.url, auth: req.headers.authorization, body: json });
        for (const w of [...waiters]) w();
        res.writeHead(200, { "Content-Type": "application/json" });
        res.end('{"ok":true}');
      });
    });
    s.listen(0, "127.0.0.1", () => resolve(s));
  });
}

// Resolves with the first report to `path` that matches `pred`.
function nextReport(path, pred = () => true, timeoutMs = 3000) {
  return new Promise((resolve, reject) => {
    const look = () => {
      const r = reports.find((x) => x.path === path && pred(x.body));
      if (!r) return;
      cleanup();
      resolve(r);
    };
    const cleanup = () => { clearTimeout(timer); waiters.splice(waiters.indexOf(look), 1); };
    const timer = setTimeout(() => { cleanup(); reject(new Error(`no ${path} report; have ${JSON.stringify(reports)}`)); }, timeoutMs);
    waiters.push(look);
    look();
  });
}

before(async () => {
  stub = await startStub();
  svc = await startService(["--port", "0", "--backend", `http://127.0.0.1:${stub.address().port}/`],
    { env: { KORVALA_SERVICE_KEY: KEY } });
});
after(async () => {
  await svc.stop();
  await new Promise((r) => stub.close(r));
});

// A member name's session in the stub: "tok-" and the id part of the name.
function session(name) { return `tok-${name.split("|")[1]}`; }

let seq = 0;
async function room(maxPlayers, fee, names) {
  const m = `Classic${maxPlayers === 2 ? "TwoPlayer" : "FourPlayer"}x${process.pid}x${++seq}x${fee}`;
  const res = await matchmake(svc.port, "create", "ludo", {
    name: names[0], session: session(names[0]), maxPlayers, props: { m, c: "Classic/TwoPlayer/" + fee },
    lobby: ["m", "v", "c"], visible: true, open: true,
  });
  const host = await RawClient.connect(svc.port, res);
  const id = (await host.next("room")).id;
  const others = [];
  for (const n of names.slice(1)) {
    const c = await RawClient.connect(svc.port, await matchmake(svc.port, "joinById", id, { name: n, session: session(n) }));
    await c.next("room");
    others.push(c);
  }
  return { id, host, others };
}

test("the master's start reports the table; a leaver and the end follow, all with the key", async () => {
  reports = [];
  const { id, host, others } = await room(2, 500, ["A|LUDO000001", "B|LUDO000002"]);
  others[0].send("ev", { c: 174 });   // a member that is not the master starts nothing
  await sleep(200);
  assert.equal(reports.length, 0);
  host.send("ev", { c: 174 });
  const start = await nextReport("/internal/tables/start");
  assert.equal(start.method, "POST");
  assert.equal(start.auth, `Bearer ${KEY}`);
  assert.match(start.body.table, new RegExp(`^${id}-`));
  assert.deepEqual(start.body, { table: start.body.table, fee: 500, players: ["LUDO000001", "LUDO000002"], computers: 0 });
  host.send("ev", { c: 174 });         // a second start event is the same table
  await others[0].leave();
  const leave = await nextReport("/internal/tables/leave");
  assert.deepEqual(leave.body, { table: start.body.table, player: "LUDO000002" });
  assert.equal(leave.auth, `Bearer ${KEY}`);
  await host.leave();
  const end = await nextReport("/internal/tables/end");
  assert.deepEqual(end.body, { table: start.body.table });
  assert.equal(reports.filter((r) => r.path === "/internal/tables/start").length, 1);
  assert.equal(svc.stderr().includes(KEY), false);
});

test("computer seats fill a public table; a private table reports its own fee and none", async () => {
  reports = [];
  const pub = await room(4, 2000, ["A|LUDO000003", "B|LUDO000004"]);
  pub.host.send("ev", { c: 174 });
  const s1 = await nextReport("/internal/tables/start", (b) => b.players.includes("LUDO000003"));
  assert.equal(s1.body.fee, 2000);
  assert.equal(s1.body.computers, 2);

  const res = await matchmake(svc.port, "create", "ludo", {
    name: "P|LUDO000005", session: "tok-LUDO000005", maxPlayers: 4, props: { pc: 300 }, lobby: ["pc"],
    visible: false, open: true,
  });
  const host = await RawClient.connect(svc.port, res);
  const pid = (await host.next("room")).id;
  const guest = await RawClient.connect(svc.port, await matchmake(svc.port, "joinById", pid, { name: "Q|LUDO000006", session: "tok-LUDO000006" }));
  await guest.next("room");
  host.send("ev", { c: 171 });
  const s2 = await nextReport("/internal/tables/start", (b) => b.players.includes("LUDO000005"));
  assert.deepEqual(s2.body.players, ["LUDO000005", "LUDO000006"]);
  assert.equal(s2.body.fee, 300);
  assert.equal(s2.body.computers, 0);
  for (const c of [pub.host, ...pub.others, host, guest]) await c.leave();
});

test("a member proves the player of its name with that player's session, on every road into a room", async () => {
  checks = [];
  const { id, host } = await room(4, 500, ["A|LUDO000011"]);
  const m = `ClassicFourPlayerx${process.pid}x${seq}x500`;
  const cases = [
    { what: "no session", options: { name: "B|LUDO000012" }, joined: false },
    { what: "an empty session", options: { name: "B|LUDO000012", session: "" }, joined: false },
    { what: "a session that is not text", options: { name: "B|LUDO000012", session: 12 }, joined: false },
    { what: "another player's session", options: { name: "B|LUDO000012", session: "tok-LUDO000011" }, joined: false },
    { what: "an unknown session", options: { name: "B|LUDO000012", session: "tok-nobody" }, joined: false },
    { what: "a name without a player id", options: { name: "B", session: "tok-LUDO000012" }, joined: false },
    { what: "the player's own session", options: { name: "B|LUDO000012", session: "tok-LUDO000012" }, joined: true },
  ];
  const joined = [];
  for (const c of cases) {
    for (const [method, arg, extra] of [["joinById", id, {}], ["join", "ludo", { m }]]) {
      const res = await matchmake(svc.port, method, arg, { ...c.options, ...extra });
      assert.equal(Boolean(res.sessionId), c.joined, `${c.what} (${method}): ${JSON.stringify(res)}`);
      if (!c.joined) assert.equal(res.code, 4215, `${c.what} (${method})`);
      if (res.sessionId) {
        const cl = await RawClient.connect(svc.port, res);
        await cl.next("room");
        joined.push(cl);
      }
    }
  }
  // Creating a room asks the same.
  const refused = await matchmake(svc.port, "create", "ludo", { name: "C|LUDO000013", session: "tok-LUDO000012", maxPlayers: 2 });
  assert.equal(refused.code, 4215);
  // Every check went to the backend with the service key; no token reached the log.
  assert.ok(checks.length > 0);
  for (const c of checks) assert.equal(c.auth, `Bearer ${KEY}`);
  assert.equal(svc.stderr().includes("tok-LUDO"), false);
  for (const c of [host, ...joined]) await c.leave();
});

test("a backend that refuses the service's key lets no member in", async () => {
  const other = await startService(["--port", "0", "--backend", `http://127.0.0.1:${stub.address().port}/`],
    { env: { KORVALA_SERVICE_KEY: "not-the-stub-key" } });
  try {
    const res = await matchmake(other.port, "create", "ludo", { name: "A|LUDO000021", session: "tok-LUDO000021", maxPlayers: 2 });
    assert.equal(res.code, 4215);
    assert.match(other.stderr(), /session could not be checked/);
    assert.equal(other.stderr().includes("not-the-stub-key"), false);
    assert.equal(other.stderr().includes("tok-LUDO000021"), false);
  } finally {
    await other.stop();
  }
});
