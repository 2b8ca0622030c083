// What both kinds of web test need: where the built site, the native
// program and the shared corpora are, and the module loaded as the page
// loads it (the same file, given its bytes directly).
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const http = require("node:http");

const root = path.resolve(__dirname, "..", "..");
const site = process.env.VELL92P_SITE || path.join(root, "build-web", "site");
const native = path.resolve(process.env.VELL92P_NATIVE || path.join(root, "build", "vell92p"));
const shared = process.env.VELL92P_SHARED || path.join(root, "..", "shared");

async function loadModule() {
  const create = require(path.join(site, "vell92p.js"));
  return create({ wasmBinary: fs.readFileSync(path.join(site, "vell92p.wasm")), print() {}, printErr() {} });
}

// The source view's module, likewise.
async function loadLister() {
  const create = require(path.join(site, "vell92p-list.js"));
  return create({ wasmBinary: fs.readFileSync(path.join(site, "vell92p-list.wasm")), print() {}, printErr() {} });
}

function tool() {
  return require(path.join(site, "tool.js"));
}

// A fresh folder for one test, removed by the caller.
function tempDir(prefix) {
  return fs.mkdtempSync(path.join(require("node:os").tmpdir(), prefix));
}

// Runs the native program on the files in a new folder; what it leaves there.
function runNative(files, args) {
  const dir = tempDir("vell92p-web-");
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    const r = require("node:child_process").spawnSync(native, args, { cwd: dir, encoding: "latin1" });
    if (r.error) throw r.error;
    const after = {};
    for (const name of fs.readdirSync(dir)) after[name] = fs.readFileSync(path.join(dir, name));
    return { status: r.status, report: Buffer.from(r.stdout, "latin1"), errors: Buffer.from(r.stderr, "latin1"),
             files: after };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };

// A static server for the site, on a free port of 127.0.0.1 only.  What it
// has sent is in its list `served`, in order: each request's path and the
// bytes of its answer.
function serve() {
  const served = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const name = url.pathname === "/" ? "index.html" : path.basename(url.pathname);
    const file = path.join(site, name);
    if (!fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    const body = fs.readFileSync(file);
    served.push({ path: url.pathname, body });
    res.writeHead(200, { "Content-Type": types[path.extname(name)] || "application/octet-stream" });
    res.end(body);
  });
  server.served = served;
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function browserPath() {
  for (const p of [process.env.CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"])
    if (p && fs.existsSync(p)) return p;
  return null;
}

// Chromium's flags for a run that talks to no one; it will not start as
// root with its sandbox (users are not root).
function chromiumFlags() {
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
  return flags;
}

// The examples' main\hello (26 bytes of data) stored as text instead, in a
// file whose variable has its size field at `at` (hello.9xp: 86, tools.89g:
// 134): the same size, and its checksum made anew.
function helloAsText(file, at) {
  const f = Buffer.from(file);
  const data = Buffer.concat([Buffer.from("()\rPrgm\r\rEndPrgm", "latin1"), Buffer.from([0, 0, 0, 0x19, 0xe4, 0xe5, 0, 1, 8, 0xdc])]);
  if (f.readUInt16BE(at) !== data.length) throw new Error("no 26-byte variable at " + at);
  data.copy(f, at + 2);
  let sum = 0;
  for (let i = at; i < at + 2 + data.length; i++) sum += f[i];
  f.writeUInt16LE(sum & 0xffff, at + 2 + data.length);
  return f;
}

module.exports = { root, site, native, shared, loadModule, loadLister, tool, tempDir, runNative, serve, browserPath,
                   chromiumFlags, helloAsText };
