// The page: files chosen or dropped (anywhere on the page), the form, what
// came of each file in words with the tool's own report below it, and each
// result offered as a download.  What the page offers always matches what
// has just happened: no download before a run, after a failed one, or from
// an earlier run.
(function () {
  "use strict";
  const tool = window.vell92pTool;
  const $ = (id) => document.getElementById(id);
  let mod = null;
  let chosen = []; // {name, bytes, vars: [{folder, name, type, program, blocks}] or null}
  let urls = [];
  let lister = null; // the module of the source view and of a program's text, loaded when first needed

  // What list's status means, in words.
  const sourceWords = {
    0: "Its source:",
    2: "This file holds no program or function to show, or it could not be read.",
    6: "It is protected: type its passcode above (letter case counts), then show the source again.",
    12: "Part of it cannot be read as a program: see the tool's words below.",
    "-1": "The source view could not run here: out of memory.",
  };

  // The module that lists and tokenizes: its script added to the page and
  // compiled the first time the source view opens or a program's text is
  // run, never before.
  function loadLister() {
    if (!lister)
      lister = new Promise((resolve, reject) => {
        const s = document.createElement("script");
        s.src = "vell92p-list.js";
        s.onload = () => createVell92pList({ print: () => {}, printErr: () => {} }).then(resolve, reject);
        s.onerror = () => reject(new Error("The listing and the tokenizer could not be loaded."));
        document.head.append(s);
      });
    return lister;
  }

  // A coloured listing as the page shows it: each span of the terminal's
  // colour sequences a span of its class, the text itself as text.
  const sourceClasses = { 35: "command", 34: "function", 32: "string", 36: "number", 90: "comment", 1: "head" };
  function sourcePre(text) {
    const pre = Object.assign(document.createElement("pre"), { className: "source" });
    const parts = text.split(/\x1b\[([0-9;]*)m/);
    let cls = "";
    for (let i = 0; i < parts.length; i++) {
      if (i % 2 === 1) { cls = sourceClasses[parts[i]] || ""; continue; }
      if (!parts[i]) continue;
      pre.append(cls ? Object.assign(document.createElement("span"), { className: cls, textContent: parts[i] }) : parts[i]);
    }
    return pre;
  }

  // Shows the file's programs as text under its line, or says why not.
  async function showSource(entry, li, button) {
    button.disabled = true;
    let view = li.querySelector(".source-view");
    if (!view) {
      view = document.createElement("div");
      view.className = "source-view";
      li.append(view);
    }
    view.replaceChildren(Object.assign(document.createElement("p"), { className: "words", textContent: "Loading the source view..." }));
    try {
      const m = await loadLister();
      const r = tool.listSource(m, entry, $("passcode").value, true);
      const words = document.createElement("p");
      words.className = "words " + (r.status === 0 ? "ok" : "fail");
      words.textContent = sourceWords[r.status] || "Not shown.";
      view.replaceChildren(words);
      if (r.text) view.append(sourcePre(r.text));
      if (r.errors) view.append(Object.assign(document.createElement("pre"), { className: "report", textContent: r.errors }));
    } catch (e) {
      view.replaceChildren(Object.assign(document.createElement("p"), { className: "words fail", textContent: String(e.message || e) }));
    } finally {
      button.disabled = false;
    }
  }

  // What a status means to someone on this page, and what to do next.
  const words = {
    0: "Done.",
    2: "This is not a TI-92 Plus, TI-89 or TI-92 program or function file, or it could not be read.",
    3: "This program is stored as text: run it once on the calculator and send it again.",
    4: "No Prgm or Func stands at the program's top: a one-line function cannot be protected; write it as Func ... EndFunc.",
    5: "This program is not protected: there is nothing to unprotect.",
    6: "The passcode does not match. Check it (letter case counts) and try again.",
    7: "The result could not be saved.",
    8: "The program is too large for the lock block, or memory ran out.",
    9: "A new name or folder is for one variable: choose just one of the group.",
    10: "Something in the form cannot be used: see the tool's words below.",
    11: "Some programs stay locked: their blocks carry another passcode. Download the result and unprotect it again with that passcode.",
    13: "The text does not read as a program: the tool shows the line and the place below. Correct it and try again.",
    "-1": "The tool could not run here: out of memory.",
  };

  function mode() {
    return document.querySelector("input[name=mode]:checked").value;
  }

  function clearResults() {
    for (const u of urls) URL.revokeObjectURL(u);
    urls = [];
    $("results").replaceChildren();
    $("all").hidden = true;
  }

  function refresh() {
    $("run").textContent = mode()[0].toUpperCase() + mode().slice(1);
    $("run").disabled = !mod || chosen.length === 0;
  }

  // A group's variables, each with a box to choose it (programs and
  // functions only, tokenized or stored as text; all chosen at first).
  function listVariables(entry, li) {
    if (!entry.vars || entry.vars.length < 2) return;
    const box = document.createElement("fieldset");
    box.className = "vars";
    const legend = document.createElement("legend");
    legend.textContent = "Variables of this group (the checked ones are changed)";
    box.append(legend);
    for (const v of entry.vars) {
      const label = document.createElement("label");
      const check = document.createElement("input");
      check.type = "checkbox";
      v.chosen = v.program || v.text;
      check.checked = v.chosen;
      check.disabled = !v.chosen;
      check.addEventListener("change", () => {
        v.chosen = check.checked;
        clearResults();
      });
      label.append(check, " " + v.folder + "\\" + v.name + " (" + v.type + (v.text ? ", stored as text" : "") +
                   (v.blocks > 0 ? ", " + v.blocks + " lock block" + (v.blocks > 1 ? "s" : "") : "") + ")");
      box.append(label);
    }
    li.append(box);
  }

  function render() {
    const list = $("chosen");
    list.replaceChildren();
    for (const entry of chosen) {
      const li = document.createElement("li");
      li.textContent = entry.name + " (" + entry.bytes.length + " bytes)";
      const show = document.createElement("button");
      show.type = "button";
      show.className = "show-source";
      show.textContent = "Show source";
      show.addEventListener("click", () => showSource(entry, li, show));
      li.append(" ", show);
      listVariables(entry, li);
      list.append(li);
    }
    if (chosen.length === 0) list.append(Object.assign(document.createElement("li"), { textContent: "No file chosen." }));
  }

  async function choose(files) {
    if (!files || files.length === 0) return;
    clearResults();
    chosen = [];
    for (const f of files) chosen.push({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()), vars: null });
    for (const entry of chosen) if (mod) entry.vars = tool.variables(mod, entry);
    render();
    refresh();
  }

  function offer(r) {
    const url = URL.createObjectURL(new Blob([r.output], { type: "application/octet-stream" }));
    urls.push(url);
    const a = document.createElement("a");
    a.className = "download";
    a.href = url;
    a.download = r.outputName;
    a.textContent = "Download " + r.outputName;
    return a;
  }

  function show(entry, r, said) {
    const li = document.createElement("li");
    li.className = "result " + (r.output ? "ok" : "fail");
    const head = document.createElement("p");
    head.className = "words";
    head.textContent = entry.name + ": " + (said || words[r.status] || "Not done.");
    li.append(head);
    if (r.output) li.append(offer(r));
    const details = document.createElement("pre");
    details.className = "report";
    details.textContent = (r.report + r.errors).replace(/^\n+/, "");
    li.append(details);
    $("results").append(li);
  }

  // A program's text and a variable stored as text go to the module that
  // tokenizes, fetched the first time one is run.
  async function run(event) {
    event.preventDefault();
    if (!mod || chosen.length === 0) return;
    clearResults();
    $("run").disabled = true;
    const m = mode();
    let done = 0;
    for (const entry of chosen) {
      const only = entry.vars && entry.vars.length > 1 && entry.vars.some((v) => (v.program || v.text) && !v.chosen)
        ? entry.vars.filter((v) => v.chosen).map((v) => v.folder + "\\" + v.name) : [];
      let r;
      try {
        r = tool.runForm(tool.needsTokenizer(entry, m) ? await loadLister() : mod, entry, {
          mode: m, passcode: $("passcode").value, name: $("name").value, folder: $("folder").value, only,
        });
      } catch (e) {
        r = { report: "", errors: "", output: null };
        show(entry, r, String(e.message || e));
        continue;
      }
      show(entry, r, m === "tokenize" && r.status === 2 && entry.vars && entry.vars.length ? "Tokenize takes a program's text (.txt)." : "");
      if (r.output) done++;
    }
    $("all").hidden = done < 2;
    refresh();
  }

  // Every result, one download each.
  function downloadAll() {
    for (const a of $("results").querySelectorAll("a.download")) a.click();
  }

  $("file").addEventListener("change", (e) => choose(e.target.files));
  const drop = $("drop");
  // A file dropped anywhere on the page is taken; the browser never opens it.
  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    drop.classList.add("over");
  });
  document.addEventListener("dragleave", (e) => {
    if (!e.relatedTarget) drop.classList.remove("over");
  });
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    choose(e.dataTransfer.files);
  });
  for (const id of ["mode-protect", "mode-unprotect", "mode-tokenize"])
    $(id).addEventListener("change", () => {
      clearResults();
      refresh();
    });
  for (const id of ["passcode", "name", "folder"]) $(id).addEventListener("input", clearResults);
  $("form").addEventListener("submit", run);
  $("all").addEventListener("click", downloadAll);

  // The module, made by vell92p.js (loaded async) as soon as its WebAssembly
  // is compiled; made here where that script could not start it; waited for
  // where it has not run yet.
  function moduleReady() {
    if (window.vell92pModule) return window.vell92pModule;
    if (typeof createVell92p === "function") return createVell92p({ print: () => {}, printErr: () => {} });
    return new Promise((resolve) =>
      document.querySelector('script[src="vell92p.js"]').addEventListener("load", () => resolve(moduleReady())));
  }
  // The service worker is registered once the module is made (or could not
  // be): its install, which keeps the files this load has fetched, does not
  // compete with the page's own start.
  function keepOffline() {
    if ("serviceWorker" in navigator && location.protocol !== "file:")
      navigator.serviceWorker.register("sw.js").catch(() => {});
  }
  moduleReady().then((m) => {
    mod = m;
    if (window.vell92pReady === undefined) window.vell92pReady = performance.now();
    for (const entry of chosen) entry.vars = tool.variables(mod, entry);
    render();
    refresh();
  }).finally(keepOffline);
})();
