"use strict";
// The hot path of a table: an "ev" frame of a member is checked byte by byte, and the frame the
// other members get is written from its bytes (one small buffer, shared by all of them), without
// decoding the payload to objects and encoding it again. It takes only the usual encodings: a
// fixmap of "c" (fixint or uint8) and optionally "d" (nil, an int32 in any integer form, or UTF-8
// text of at most 2048 bytes), nothing after it. Everything else goes the general way (decoded,
// checked, then relayed or refused there), so both ways relay and refuse the same frames.

const { isUtf8 } = require("node:buffer");

const MAX_TEXT_BYTES = 2048;   // at most as many characters as the general check allows

function endOfCode(b, i) {
  const t = b[i];
  if (t < 0x80) return i + 1;
  if (t === 0xcc && i + 2 <= b.length) return i + 2;
  return -1;
}

function endOfContent(b, i) {
  const n = b.length;
  const t = b[i];
  if (t === undefined) return -1;
  if (t < 0x80 || t >= 0xe0 || t === 0xc0) return i + 1;   // fixint, negative fixint, nil
  let len;
  let start;
  switch (t) {
    case 0xcc: case 0xd0: return i + 2 <= n ? i + 2 : -1;
    case 0xcd: case 0xd1: return i + 3 <= n ? i + 3 : -1;
    case 0xd2: return i + 5 <= n ? i + 5 : -1;
    case 0xce: return i + 5 <= n && b[i + 1] < 0x80 ? i + 5 : -1;   // an uint32 within int32
    case 0xd9:
      if (i + 2 > n) return -1;
      len = b[i + 1];
      start = i + 2;
      break;
    case 0xda:
      if (i + 3 > n) return -1;
      len = (b[i + 1] << 8) | b[i + 2];
      start = i + 3;
      break;
    default:
      if ((t & 0xe0) !== 0xa0) return -1;
      len = t & 0x1f;
      start = i + 1;
  }
  const end = start + len;
  if (end > n || len > MAX_TEXT_BYTES) return -1;
  if (len > 0 && !isUtf8(b.subarray(start, end))) return -1;
  return end;
}

// The frame {"c", "d", "f": member} for the others, from the sender's ROOM_DATA "ev" frame `b`
// (0d a2 65 76, then the payload); undefined when the payload is not one of the usual encodings.
function relayedEvent(b, member) {
  const n = b.length;
  const h = b[4];
  if (h !== 0x81 && h !== 0x82) return undefined;
  let i = 5;
  let cStart = -1;
  let cEnd = -1;
  let dStart = -1;
  let dEnd = -1;
  for (let k = h & 0x0f; k > 0; k--) {
    if (i + 2 > n || b[i] !== 0xa1) return undefined;
    const key = b[i + 1];
    i += 2;
    if (key === 0x63 && cStart < 0) {
      cStart = i;
      cEnd = endOfCode(b, i);
      if (cEnd < 0) return undefined;
      i = cEnd;
    } else if (key === 0x64 && dStart < 0) {
      dStart = i;
      dEnd = endOfContent(b, i);
      if (dEnd < 0) return undefined;
      i = dEnd;
    } else {
      return undefined;
    }
  }
  if (cStart < 0 || i !== n || !(member > 0 && member <= 0xffffffff)) return undefined;
  const fLen = member < 0x80 ? 1 : member < 0x100 ? 2 : member < 0x10000 ? 3 : 5;
  const out = Buffer.allocUnsafe(5 + 2 + (cEnd - cStart) + 2 + (dStart < 0 ? 1 : dEnd - dStart) + 2 + fLen);
  out[0] = 0x0d; out[1] = 0xa2; out[2] = 0x65; out[3] = 0x76; out[4] = 0x83;
  let o = 5;
  out[o++] = 0xa1; out[o++] = 0x63;
  o += b.copy(out, o, cStart, cEnd);
  out[o++] = 0xa1; out[o++] = 0x64;
  if (dStart < 0) out[o++] = 0xc0;
  else o += b.copy(out, o, dStart, dEnd);
  out[o++] = 0xa1; out[o++] = 0x66;
  if (member < 0x80) {
    out[o++] = member;
  } else if (member < 0x100) {
    out[o++] = 0xcc; out[o++] = member;
  } else if (member < 0x10000) {
    out[o++] = 0xcd; out.writeUInt16BE(member, o); o += 2;
  } else {
    out[o++] = 0xce; out.writeUInt32BE(member, o); o += 4;
  }
  return out;
}

module.exports = { relayedEvent };
