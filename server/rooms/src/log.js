"use strict";
// Diagnostics go to standard error: standard output carries only the "listening" line.
module.exports = function log(line) {
  process.stderr.write(`${new Date().toISOString()} ${line}\n`);
};
