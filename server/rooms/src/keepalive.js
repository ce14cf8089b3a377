"use strict";
// The sockets' keepalive: every socket is pinged once a period and dropped after `maxMissed` pings
// in a row without a pong (a silent network loss shows after two to three periods), like the
// framework's own keepalive, but spread over the period in small slices. The framework pings every
// socket of the process in one go, which with a few thousand sockets holds up every room of the
// process for tens of milliseconds each period.

const SLICES = 30;

function noop() {}

// `wss` is the transport's WebSocketServer (its sockets carry the transport's pingCount, reset by
// every pong). Answers a function that stops it.
function startKeepalive(wss, periodMs, maxMissed) {
  let tick = 0;
  let round = [];
  const timer = setInterval(() => {
    const slice = tick % SLICES;
    tick++;
    if (slice === 0) round = [...wss.clients];
    const from = Math.floor((slice * round.length) / SLICES);
    const to = Math.floor(((slice + 1) * round.length) / SLICES);
    for (let i = from; i < to; i++) {
      const ws = round[i];
      if (ws.readyState !== 1) continue;   // closing or closed meanwhile
      if (ws.pingCount >= maxMissed) {
        ws.terminate();
        continue;
      }
      ws.pingCount = (ws.pingCount || 0) + 1;
      ws.ping(noop);
    }
  }, Math.max(1, Math.floor(periodMs / SLICES)));
  timer.unref();
  return () => clearInterval(timer);
}

module.exports = { startKeepalive };
