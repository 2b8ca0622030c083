// The page in real headless Chromium (the system's browser, driven by
// puppeteer-core; nothing is downloaded): served from 127.0.0.1, the example
// uploaded, protected with a passcode, downloaded through the browser,
// uploaded again, a wrong passcode refused and the right one giving back the
// original bytes; a group and several files at once; a file dropped outside
// the box; and at every step only what can act is shown, judged by what the
// browser renders (computed style), with no console error.  Leaves
// screenshots in VELL92P_WEB_OUTPUT (default build-web/screenshots).
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { root, tempDir, runNative, serve, browserPath, chromiumFlags, helloAsText } = require("./common.cjs");

async function waitForFile(file, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload")) return fs.readFileSync(file);
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("no download at " + file);
}

// The download links the browser shows, as it renders them.
function visibleDownloads(page) {
  return page.$$eval("a.download, #all", (els) =>
    els.filter((e) => {
      const st = getComputedStyle(e);
      return st.display !== "none" && st.visibility !== "hidden" && e.getClientRects().length > 0;
    }).map((e) => e.textContent));
}

// The browser and its driver, or null with the test skipped.
function driver(t) {
  const chromium = browserPath();
  if (!chromium) {
    t.skip("no Chromium found (set CHROMIUM)");
    return null;
  }
  try {
    return { chromium, puppeteer: require("puppeteer-core") };
  } catch {
    t.skip("puppeteer-core is not installed (npm ci in web/tests)");
    return null;
  }
}

// A new browser on the served page, its downloads going to a folder of
// their own and its console errors collected, for body({page, url, work,
// downloads, errors, shot}); everything closed and removed after it.
async function inBrowser(t, body) {
  const d = driver(t);
  if (!d) return;
  const output = process.env.VELL92P_WEB_OUTPUT || path.join(root, "build-web", "screenshots");
  fs.mkdirSync(output, { recursive: true });
  const work = tempDir("vell92p-browser-");
  const server = await serve();
  const url = "http://127.0.0.1:" + server.address().port + "/";
  const browser = await d.puppeteer.launch({ executablePath: d.chromium, headless: true, args: chromiumFlags(),
                                             userDataDir: path.join(work, "profile") });
  const errors = [];
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 900, height: 900 });
    page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    page.on("pageerror", (e) => errors.push(String(e)));
    const downloads = path.join(work, "downloads");
    fs.mkdirSync(downloads);
    const session = await browser.target().createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    const shot = (name) => page.screenshot({ path: path.join(output, name), fullPage: true });
    await body({ page, url, work, downloads, errors, shot });
    t.diagnostic("screenshots in " + output);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

test("the page in the browser", (t) => inBrowser(t, async ({ page, url, downloads, errors, shot }) => {
    const example = path.join(root, "examples", "hello.9xp");
    const group = path.join(root, "examples", "tools.89g");
    const original = fs.readFileSync(example);
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.vell92pReady !== undefined);
    // Before a run nothing can be downloaded.
    assert.deepStrictEqual(await visibleDownloads(page), [], "a download before any run");
    await shot("before.png");

    await (await page.$("#file")).uploadFile(example);
    await page.type("#passcode", "s3cret");
    await page.waitForFunction(() => !document.getElementById("run").disabled);
    await page.click("#run");
    await page.waitForSelector("#results li");
    assert.deepStrictEqual(await visibleDownloads(page), ["Download hello-locked.9xp"]);
    const said = await page.$eval("#results", (e) => e.textContent);
    assert.match(said, /hello\.9xp: Done\./);
    assert.match(said, /main\\hello protected, saved to hello-locked\.9xp/);
    await shot("success.png");
    await page.click("a.download");
    const locked = await waitForFile(path.join(downloads, "hello-locked.9xp"), 10000);
    assert.strictEqual(locked.length, original.length + 96);

    // The downloaded file again: a wrong passcode is refused, in words, and
    // nothing is offered, not even the earlier result.
    await (await page.$("#file")).uploadFile(path.join(downloads, "hello-locked.9xp"));
    await page.waitForFunction(() => document.getElementById("chosen").textContent.startsWith("hello-locked.9xp"));
    assert.deepStrictEqual(await visibleDownloads(page), [], "a stale download after choosing another file");
    await page.click("#mode-unprotect");
    await page.$eval("#passcode", (e) => { e.value = ""; });
    await page.type("#passcode", "wrong");
    await page.click("#run");
    await page.waitForSelector("#results li");
    assert.match(await page.$eval("#results", (e) => e.textContent), /The passcode does not match/);
    assert.deepStrictEqual(await visibleDownloads(page), [], "a download after a failed run");
    await shot("failure.png");

    // The source view: its module is fetched only when it first opens; a
    // protected program is shown only with its passcode.
    const listerFetched = () => page.evaluate(() =>
      performance.getEntriesByType("resource").some((e) => e.name.includes("vell92p-list")));
    assert.strictEqual(await listerFetched(), false, "the source view's module fetched before the view opened");
    const sourceWords = () => page.$eval("#chosen .source-view .words", (e) => e.textContent);
    await page.click("#chosen .show-source");
    await page.waitForFunction(() => {
      const w = document.querySelector("#chosen .source-view .words");
      return w && !w.textContent.startsWith("Loading");
    });
    assert.match(await sourceWords(), /It is protected/);
    assert.strictEqual(await listerFetched(), true);
    assert.strictEqual(await page.$("#chosen pre.source"), null, "a source shown without its passcode");
    await page.$eval("#passcode", (e) => { e.value = ""; });
    await page.type("#passcode", "s3cret");
    await page.click("#chosen .show-source");
    await page.waitForSelector("#chosen pre.source");
    assert.strictEqual(await page.$eval("#chosen pre.source", (e) => e.textContent),
                       "()\nPrgm\nDisp \"Hello!\"\nEndPrgm\n");
    assert.ok(await page.$eval("#chosen pre.source", (e) => e.getClientRects().length > 0), "the source is not visible");
    // In the classes the command line colours, each in a colour of its own.
    assert.deepStrictEqual(await page.$$eval("#chosen pre.source span.command", (l) => l.map((e) => e.textContent)),
                           ["Prgm", "Disp", "EndPrgm"]);
    assert.deepStrictEqual(await page.$$eval("#chosen pre.source span.string", (l) => l.map((e) => e.textContent)), ["\"Hello!\""]);
    assert.notStrictEqual(await page.$eval("#chosen pre.source span.command", (e) => getComputedStyle(e).color),
                          await page.$eval("#chosen pre.source", (e) => getComputedStyle(e).color));
    await shot("source.png");
    await page.$eval("#passcode", (e) => { e.value = ""; });
    await page.type("#passcode", "wrong");

    // The right one gives back the original bytes.
    await page.$eval("#passcode", (e) => { e.value = ""; });
    await page.type("#passcode", "s3cret");
    await page.click("#run");
    await page.waitForSelector("a.download");
    await page.click("a.download");
    const back = await waitForFile(path.join(downloads, "hello-unlocked.9xp"), 10000);
    assert.ok(back.equals(original), "unprotect gives back the original bytes");

    // A group and a single file at once: the group's variables to choose
    // from, a line and a download each, and one button for all.
    await page.click("#mode-protect");
    await (await page.$("#file")).uploadFile(example, group);
    await page.waitForFunction(() => document.querySelectorAll("#chosen .vars input").length === 3);
    assert.deepStrictEqual(await page.$$eval("#chosen .vars input", (els) => els.map((e) => e.checked)),
                           [true, true, false]);
    await page.click("#chosen .vars input"); // main\hello left out
    await page.click("#run");
    await page.waitForFunction(() => document.querySelectorAll("#results li").length === 2);
    const both = await page.$eval("#results", (e) => e.textContent);
    assert.match(both, /1 of 3 variables protected/);
    assert.deepStrictEqual(await visibleDownloads(page),
                           ["Download hello-locked.9xp", "Download tools-locked.89g", "Download all"]);
    await shot("group.png");

    // A file dropped outside the box is taken; the browser stays on the page.
    await page.evaluate((bytes) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(bytes)], "dropped.9xp"));
      document.querySelector("h1").dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
      document.querySelector("h1").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, [...original]);
    await page.waitForFunction(() => document.getElementById("chosen").textContent.startsWith("dropped.9xp"));
    assert.strictEqual(page.url(), url);
    assert.deepStrictEqual(await visibleDownloads(page), []);
    assert.deepStrictEqual(errors, []);
}));

// A program's text dropped on the page is protected, and tokenized, by the
// module that lists and tokenizes, fetched only then; a group's variable
// stored as text can be chosen and is protected too.  Each download holds
// the native program's bytes, under the name it gives.
test("a program's text in the browser", (t) => inBrowser(t, async ({ page, url, work, downloads, errors, shot }) => {
    const text = Buffer.from("()\nPrgm\nDisp \"Hi\", 2x\nEndPrgm\n");
    // The native program's result of args on the one file, by the name it gives.
    const nativeResult = (name, bytes, args) => {
      const r = runNative({ [name]: bytes }, args);
      assert.strictEqual(r.status, 0, r.errors.toString());
      return Object.entries(r.files).filter(([n]) => n !== name);
    };
    const runAndDownload = async (expected) => {
      await page.click("#run");
      await page.waitForSelector("#results a.download");
      assert.deepStrictEqual(await visibleDownloads(page), ["Download " + expected[0][0]]);
      await page.click("a.download");
      assert.ok((await waitForFile(path.join(downloads, expected[0][0]), 10000)).equals(expected[0][1]), expected[0][0]);
    };
    const listerFetched = () => page.evaluate(() =>
      performance.getEntriesByType("resource").some((e) => e.name.includes("vell92p-list")));

    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.vell92pReady !== undefined);
    await page.evaluate((bytes) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(bytes)], "hello.txt"));
      document.querySelector("h1").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, [...text]);
    await page.waitForFunction(() => document.getElementById("chosen").textContent.startsWith("hello.txt"));
    assert.strictEqual(await listerFetched(), false, "the tokenizer fetched before a text was run");
    await page.type("#passcode", "s3cret");
    await runAndDownload(nativeResult("hello.txt", text, ["protect", "-c", "s3cret", "hello.txt"]));
    assert.strictEqual(await listerFetched(), true);
    const said = await page.$eval("#results", (e) => e.textContent);
    assert.match(said, /hello\.txt: Done\./);
    assert.match(said, /main\\hello tokenized and protected, saved to hello-locked\.9xp/);
    await shot("text.png");

    await page.click("#mode-tokenize");
    assert.strictEqual(await page.$eval("#run", (e) => e.textContent), "Tokenize");
    await runAndDownload(nativeResult("hello.txt", text, ["tokenize", "hello.txt"]));

    // A group whose main\hello is stored as text: it can be chosen, and it
    // is tokenized and protected with the rest.
    const group = helloAsText(fs.readFileSync(path.join(root, "examples", "tools.89g")), 134);
    fs.writeFileSync(path.join(work, "tools.89g"), group);
    await page.click("#mode-protect");
    await (await page.$("#file")).uploadFile(path.join(work, "tools.89g"));
    await page.waitForFunction(() => document.querySelectorAll("#chosen .vars input").length === 3);
    assert.deepStrictEqual(await page.$$eval("#chosen .vars input", (els) => els.map((e) => e.checked && !e.disabled)),
                           [true, true, false]);
    assert.match(await page.$eval("#chosen .vars", (e) => e.textContent), /main\\hello \(program, stored as text\)/);
    await runAndDownload(nativeResult("tools.89g", group, ["protect", "-c", "s3cret", "tools.89g"]));
    assert.match(await page.$eval("#results", (e) => e.textContent), /main\\hello: tokenized and protected/);
    assert.deepStrictEqual(errors, []);
}));

// A first visit fetches each file once (the service worker keeps what the
// page has just loaded, it does not download it again), and the page then
// opens with no server at all, under both of its names.
test("the first visit downloads each file once and the page then works offline", async (t) => {
  const d = driver(t);
  if (!d) return;
  const work = tempDir("vell92p-offline-");
  const server = await serve();
  const url = "http://127.0.0.1:" + server.address().port + "/";
  const browser = await d.puppeteer.launch({ executablePath: d.chromium, headless: true, args: chromiumFlags(),
                                             userDataDir: path.join(work, "profile") });
  try {
    const page = await browser.newPage();
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction(() => window.vell92pReady !== undefined);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    const paths = server.served.map((s) => s.path);
    assert.deepStrictEqual(paths.filter((p, i) => paths.indexOf(p) !== i), [], "fetched twice: " + paths.join(" "));
    for (const p of ["/", "/vell92p.wasm", "/vell92p.js", "/app.js", "/sw.js"]) assert.ok(paths.includes(p), p + " not fetched");

    server.close();
    server.closeAllConnections();
    await page.setOfflineMode(true);
    for (const address of [url, url + "index.html"]) {
      await page.goto(address, { waitUntil: "load" });
      await page.waitForFunction(() => window.vell92pReady !== undefined);
      await (await page.$("#file")).uploadFile(path.join(root, "examples", "hello.9xp"));
      await page.waitForFunction(() => !document.getElementById("run").disabled);
      await page.click("#run");
      await page.waitForSelector("#results li");
      assert.match(await page.$eval("#results", (e) => e.textContent), /hello\.9xp: Done\./, address);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
