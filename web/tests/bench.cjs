// The page's speed and size against their bars (figures to read, not a test):
// over five fresh loads in headless Chromium from 127.0.0.1, the median time
// from navigation start to the module being ready (bar: 50 ms), and the
// bytes the server sent for a first visit before its first run, the service
// worker and its install included, each answer gzipped as a server would
// send it (bar: 45 KB, 45,000 bytes).  With --check it exits 1 when a figure
// is over its bar.
// Usage: node web/tests/bench.cjs [--check]   (after the web build and npm ci here)
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { site, tempDir, serve, browserPath, chromiumFlags } = require("./common.cjs");

const readyBar = 50; // ms
const firstLoadBar = 45000; // bytes, gzipped
const loads = 5;

const gzipped = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;
const verdict = (ok) => (ok ? "within" : "OVER");

// The page's own files, as they are and gzipped.
function files(names) {
  let total = 0, totalGz = 0;
  for (const f of names) {
    const bytes = fs.readFileSync(path.join(site, f));
    total += bytes.length;
    totalGz += gzipped(bytes);
    console.log("  " + f.padEnd(18) + String(bytes.length).padStart(8) + " bytes " + String(gzipped(bytes)).padStart(7) + " gzipped");
  }
  return [total, totalGz];
}

// One fresh load (a new browser: nothing cached, no service worker): the
// time to the module, and what the server sent until the service worker
// had installed.
async function load(puppeteer, chromium, server, profile) {
  const url = "http://127.0.0.1:" + server.address().port + "/";
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: chromiumFlags(), userDataDir: profile });
  try {
    const page = await browser.newPage();
    const from = server.served.length;
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.vell92pReady !== undefined);
    const ready = await page.evaluate(() => window.vell92pReady);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    return { ready, sent: server.served.slice(from) };
  } finally {
    await browser.close();
  }
}

async function main() {
  const check = process.argv.includes("--check");
  console.log("the page's files:");
  const [total, totalGz] = files(["index.html", "vell92p.js", "tool.js", "app.js", "vell92p.wasm", "sw.js", "hello.9xp"]);
  console.log("  together: " + total + " bytes, " + totalGz + " gzipped");
  console.log("the source view's, fetched when it first opens:");
  files(["vell92p-list.js", "vell92p-list.wasm"]);
  const chromium = browserPath();
  let puppeteer = null;
  try {
    puppeteer = require("puppeteer-core");
  } catch {}
  if (!chromium || !puppeteer) {
    console.log("first load and module ready: not measured (no Chromium or puppeteer-core)");
    return;
  }
  const server = await serve();
  const work = tempDir("vell92p-bench-");
  const runs = [];
  try {
    for (let i = 0; i < loads; i++) runs.push(await load(puppeteer, chromium, server, path.join(work, "profile" + i)));
  } finally {
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  // The largest first load of the five (they fetch the same files).
  const sent = runs.map((r) => r.sent).reduce((a, b) => (gzSum(b) > gzSum(a) ? b : a));
  const first = gzSum(sent);
  console.log("first load, before the first run, service worker included: " + first + " bytes gzipped (" +
              sent.reduce((n, s) => n + s.body.length, 0) + " as they are) in " + sent.length + " answers: " +
              sent.map((s) => s.path).join(" ") + "; bar " + firstLoadBar + ": " + verdict(first <= firstLoadBar));
  const times = runs.map((r) => r.ready).sort((a, b) => a - b);
  const median = times[loads >> 1];
  console.log("navigation start to module ready, " + loads + " fresh loads: median " + median.toFixed(1) + " ms (" +
              times.map((t) => t.toFixed(1)).join(", ") + "); bar " + readyBar + " ms: " + verdict(median <= readyBar));
  if (check && (first > firstLoadBar || median > readyBar)) process.exitCode = 1;
}

function gzSum(sent) {
  return sent.reduce((n, s) => n + gzipped(s.body), 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
