// What both kinds of web test need: where the built site, the native
// program and the shared corpora are, and the module loaded as the page
// loads it (the same file, given its bytes directly).
"use strict";
const fs = require("node:fs");
const path = require("node:path");

const root = path.resolve(__dirname, "..", "..");
const site = process.env.VELL92P_SITE || path.join(root, "build-web", "site");
const native = path.resolve(process.env.VELL92P_NATIVE || path.join(root, "build", "vell92p"));
const shared = process.env.VELL92P_SHARED || path.join(root, "..", "shared");

async function loadModule() {
  const create = require(path.join(site, "vell92p.js"));
  return create({ wasmBinary: fs.readFileSync(path.join(site, "vell92p.wasm")), print() {}, printErr() {} });
}

function tool() {
  return require(path.join(site, "tool.js"));
}

// A fresh folder for one test, removed by the caller.
function tempDir(prefix) {
  return fs.mkdtempSync(path.join(require("node:os").tmpdir(), prefix));
}

module.exports = { root, site, native, shared, loadModule, tool, tempDir };
