"use strict";
// Shape checks for everything a client sends: matchmaking options and room frames.
// Each check returns the cleaned value, or throws a Refusal with the reason.

const LIMITS = Object.freeze({
  nameLength: 128,        // "display|id"
  propKeyLength: 16,
  propCount: 32,
  textLength: 2048,       // a property, event or call text ("bt" holds about 800 characters)
  callNameLength: 64,
  callArgs: 32,
  minSeats: 1,
  maxSeats: 8,
  bufferedCalls: 64,      // per room; later buffered calls are relayed but not kept
});

const LOBBY_KEYS = Object.freeze(["m", "v", "c", "pc"]);

class Refusal extends Error {}

function isPlainObject(v) {
  return v !== null && typeof v === "object" && !Array.isArray(v) && !(v instanceof Uint8Array) &&
    !(v instanceof Date) && !(v instanceof Map);
}

function int32(v) {
  return typeof v === "number" && Number.isInteger(v) && v >= -2147483648 && v <= 2147483647;
}

function text(v, max = LIMITS.textLength) {
  return typeof v === "string" && v.length <= max;
}

function onlyKeys(obj, allowed, what) {
  for (const k of Object.keys(obj)) {
    if (!allowed.includes(k)) throw new Refusal(`${what}: unknown key "${k.slice(0, 16)}"`);
  }
}

// A room property value: int32, text or bool; null removes the key (only in "prop" frames).
function propValue(v, allowNull) {
  if (int32(v) || text(v) || typeof v === "boolean") return v;
  if (allowNull && v === null) return null;
  throw new Refusal("property values are int32, text or bool");
}

function props(p, allowNull) {
  if (!isPlainObject(p)) throw new Refusal("properties must be a map");
  const keys = Object.keys(p);
  if (keys.length > LIMITS.propCount) throw new Refusal("too many properties");
  const out = {};
  for (const k of keys) {
    if (k.length === 0 || k.length > LIMITS.propKeyLength) throw new Refusal("bad property key");
    out[k] = propValue(p[k], allowNull);
  }
  return out;
}

function memberName(v) {
  if (v === undefined) return "";
  if (!text(v, LIMITS.nameLength) || /[\u0000-\u001f]/.test(v)) throw new Refusal("bad member name");
  return v;
}

// Options of `create/ludo`.
function createOptions(o) {
  if (!isPlainObject(o)) throw new Refusal("options must be a map");
  const seats = o.maxPlayers === undefined ? 4 : o.maxPlayers;
  if (!Number.isInteger(seats) || seats < LIMITS.minSeats || seats > LIMITS.maxSeats) {
    throw new Refusal(`maxPlayers must be ${LIMITS.minSeats}..${LIMITS.maxSeats}`);
  }
  const p = o.props === undefined ? {} : props(o.props, false);
  let lobby = ["m", "v", "c"];
  if (o.lobby !== undefined) {
    if (!Array.isArray(o.lobby) || o.lobby.some((k) => !LOBBY_KEYS.includes(k))) {
      throw new Refusal(`lobby keys are among ${LOBBY_KEYS.join(",")}`);
    }
    lobby = [...new Set(o.lobby)];
  }
  for (const f of ["visible", "open"]) {
    if (o[f] !== undefined && typeof o[f] !== "boolean") throw new Refusal(`${f} must be a bool`);
  }
  let roomId;
  if (o.roomId !== undefined) {
    if (typeof o.roomId !== "string" || !/^[0-9]{8}$/.test(o.roomId)) {
      throw new Refusal("roomId must be exactly 8 digits");
    }
    roomId = o.roomId;
  }
  if (p.m !== undefined && typeof p.m !== "string") throw new Refusal("props.m must be text");
  return {
    seats, props: p, lobby, roomId,
    visible: o.visible !== false, open: o.open !== false,
    name: memberName(o.name),
  };
}

// Client frames after the join. Each returns the cleaned payload.
const frames = {
  ev(m) {
    if (!isPlainObject(m)) throw new Refusal("ev: payload must be a map");
    onlyKeys(m, ["c", "d"], "ev");
    if (!Number.isInteger(m.c) || m.c < 0 || m.c > 255) throw new Refusal("ev: c must be 0..255");
    const d = m.d === undefined ? null : m.d;
    if (!(d === null || int32(d) || text(d))) throw new Refusal("ev: d must be nil, int32 or text");
    return { c: m.c, d };
  },
  rpc(m) {
    if (!isPlainObject(m)) throw new Refusal("rpc: payload must be a map");
    onlyKeys(m, ["n", "a", "b"], "rpc");
    if (!text(m.n, LIMITS.callNameLength) || m.n.length === 0) throw new Refusal("rpc: bad name");
    const a = m.a === undefined ? [] : m.a;
    if (!Array.isArray(a) || a.length > LIMITS.callArgs || !a.every((x) => int32(x) || text(x))) {
      throw new Refusal("rpc: a must be a list of int32 or text");
    }
    if (m.b !== undefined && typeof m.b !== "boolean") throw new Refusal("rpc: b must be a bool");
    return { n: m.n, a, b: m.b === true };
  },
  prop(m) {
    if (!isPlainObject(m)) throw new Refusal("prop: payload must be a map");
    onlyKeys(m, ["p", "open", "visible"], "prop");
    const out = { p: m.p === undefined ? {} : props(m.p, true) };
    for (const f of ["open", "visible"]) {
      if (m[f] !== undefined) {
        if (typeof m[f] !== "boolean") throw new Refusal(`prop: ${f} must be a bool`);
        out[f] = m[f];
      }
    }
    return out;
  },
};

module.exports = { LIMITS, LOBBY_KEYS, Refusal, createOptions, memberName, frames, isPlainObject };
