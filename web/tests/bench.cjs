// The page's speed and size, as figures to read (not a test): the median,
// over five fresh loads in headless Chromium from 127.0.0.1, of the time from
// navigation start to the module being ready, and the bytes the page loads
// before its first run, as they are and gzipped.
// Usage: node web/tests/bench.cjs   (after the web build and npm ci here)
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { site, tempDir, serve, browserPath, chromiumFlags } = require("./common.cjs");

const firstLoad = ["index.html", "style.css", "vell92p.js", "tool.js", "app.js", "vell92p.wasm"];

async function main() {
  let total = 0, totalGz = 0;
  for (const f of firstLoad) {
    const bytes = fs.readFileSync(path.join(site, f));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    total += bytes.length;
    totalGz += gz;
    console.log(f.padEnd(14) + String(bytes.length).padStart(8) + " bytes " + String(gz).padStart(7) + " gzipped");
  }
  console.log("before the first run: " + total + " bytes, " + totalGz + " gzipped");
  let later = 0, laterGz = 0;
  for (const f of ["vell92p-list.js", "vell92p-list.wasm"]) {
    const bytes = fs.readFileSync(path.join(site, f));
    later += bytes.length;
    laterGz += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  console.log("the source view, when it first opens: " + later + " bytes, " + laterGz + " gzipped");
  const chromium = browserPath();
  let puppeteer = null;
  try {
    puppeteer = require("puppeteer-core");
  } catch {}
  if (!chromium || !puppeteer) {
    console.log("module ready: not measured (no Chromium or puppeteer-core)");
    return;
  }
  const server = await serve();
  const url = "http://127.0.0.1:" + server.address().port + "/";
  const work = tempDir("vell92p-bench-");
  const times = [];
  try {
    for (let i = 0; i < 5; i++) {
      // A new browser each time: nothing cached, no service worker.
      const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: chromiumFlags(),
                                               userDataDir: path.join(work, "profile" + i) });
      try {
        const page = await browser.newPage();
        await page.goto(url, { waitUntil: "load" });
        await page.waitForFunction(() => window.vell92pReady !== undefined);
        times.push(await page.evaluate(() => window.vell92pReady));
      } finally {
        await browser.close();
      }
    }
  } finally {
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  times.sort((a, b) => a - b);
  console.log("navigation start to module ready, five fresh loads: median " + times[2].toFixed(1) + " ms (" +
              times.map((t) => t.toFixed(1)).join(", ") + ")");
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
