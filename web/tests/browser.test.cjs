// The page in real headless Chromium (the system's browser, driven by
// puppeteer-core; nothing is downloaded): served from 127.0.0.1, the example
// uploaded, protected with a passcode, downloaded through the browser,
// uploaded again, a wrong passcode refused and the right one giving back the
// original bytes, with no console error.  Leaves a screenshot in
// VELL92P_WEB_OUTPUT (default build-web/test-output).
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { root, site, tempDir } = require("./common.cjs");

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };

// A static server for the site, on a free port of 127.0.0.1 only.
function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const name = url.pathname === "/" ? "index.html" : path.basename(url.pathname);
    const file = path.join(site, name);
    if (!fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(name)] || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function browserPath() {
  for (const p of [process.env.CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"])
    if (p && fs.existsSync(p)) return p;
  return null;
}

async function waitForFile(file, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload")) return fs.readFileSync(file);
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("no download at " + file);
}

test("protect and unprotect in the browser", async (t) => {
  const chromium = browserPath();
  if (!chromium) {
    t.skip("no Chromium found (set CHROMIUM)");
    return;
  }
  let puppeteer;
  try {
    puppeteer = require("puppeteer-core");
  } catch {
    t.skip("puppeteer-core is not installed (npm ci in web/tests)");
    return;
  }
  const output = process.env.VELL92P_WEB_OUTPUT || path.join(root, "build-web", "test-output");
  fs.mkdirSync(output, { recursive: true });
  const work = tempDir("vell92p-browser-");
  const server = await serve();
  const url = "http://127.0.0.1:" + server.address().port + "/";
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync"];
  // Chromium will not start as root with its sandbox; users are not root.
  if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: flags,
                                           userDataDir: path.join(work, "profile") });
  const errors = [];
  try {
    const page = await browser.newPage();
    page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    page.on("pageerror", (e) => errors.push(String(e)));
    const downloads = path.join(work, "downloads");
    fs.mkdirSync(downloads);
    const session = await browser.target().createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });

    const example = path.join(root, "examples", "hello.9xp");
    const original = fs.readFileSync(example);
    const started = Date.now();
    await page.goto(url, { waitUntil: "load" });
    await (await page.$("#file")).uploadFile(example);
    await page.type("#passcode", "s3cret");
    await page.waitForFunction(() => !document.getElementById("run").disabled);
    await page.click("#run");
    await page.waitForSelector("#download:not([hidden])");
    const protectedMs = Date.now() - started;
    const report = await page.$eval("#report", (e) => e.textContent);
    assert.match(report, /'main\\hello' has been protected\./);
    await page.screenshot({ path: path.join(output, "page.png"), fullPage: true });
    await page.click("#download");
    const locked = await waitForFile(path.join(downloads, "hello-locked.9xp"), 10000);
    assert.strictEqual(locked.length, original.length + 96);

    // The downloaded file again: a wrong passcode is refused, nothing offered.
    await (await page.$("#file")).uploadFile(path.join(downloads, "hello-locked.9xp"));
    await page.click("#mode-unprotect");
    await page.$eval("#passcode", (e) => { e.value = ""; });
    await page.type("#passcode", "wrong");
    await page.waitForFunction(() => document.getElementById("chosen").textContent.startsWith("hello-locked.9xp"));
    await page.click("#run");
    await page.waitForFunction(() => document.getElementById("report").textContent.includes("Incorrect PassCode"));
    assert.strictEqual(await page.$eval("#download", (e) => e.hidden), true);

    // The right one gives back the original bytes.
    await page.$eval("#passcode", (e) => { e.value = ""; });
    await page.type("#passcode", "s3cret");
    await page.click("#run");
    await page.waitForSelector("#download:not([hidden])");
    await page.click("#download");
    const back = await waitForFile(path.join(downloads, "hello.9xp"), 10000);
    assert.ok(back.equals(original), "unprotect gives back the original bytes");
    assert.deepStrictEqual(errors, []);
    t.diagnostic("page load to a finished protect: " + protectedMs + " ms; screenshot " + path.join(output, "page.png"));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
