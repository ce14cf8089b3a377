"use strict";
// The node flags the service is started with, wherever it is started (scripts/run, the tests'
// starters, the benchmark): a young generation large enough that its collections come seldom,
// since each one holds up every room of the process for a few milliseconds.
const NODE_FLAGS = Object.freeze(["--max-semi-space-size=32"]);

module.exports = { NODE_FLAGS };
