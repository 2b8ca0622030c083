// The page: a file chosen or dropped, the form, the tool's report as it
// prints it, and the result offered as a download.
(function () {
  "use strict";
  const tool = window.vell92pTool;
  const $ = (id) => document.getElementById(id);
  let mod = null;
  let chosen = null; // {name, bytes}
  let url = null;

  function mode() {
    return $("mode-unprotect").checked ? "unprotect" : "protect";
  }

  function refresh() {
    $("run").textContent = mode() === "unprotect" ? "Unprotect" : "Protect";
    $("run").disabled = !mod || !chosen;
  }

  async function choose(file) {
    if (!file) return;
    chosen = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    $("chosen").textContent = file.name + " (" + chosen.bytes.length + " bytes)";
    $("report").textContent = "Ready.";
    $("result").hidden = true;
    $("download").hidden = true;
    refresh();
  }

  function run(event) {
    event.preventDefault();
    if (!mod || !chosen) return;
    const r = tool.runForm(mod, chosen, {
      mode: mode(),
      passcode: $("passcode").value,
      name: $("name").value,
      folder: $("folder").value,
    });
    $("report").textContent = r.report;
    const result = $("result");
    result.hidden = false;
    result.className = "result " + (r.status === 0 ? "ok" : "fail");
    result.textContent = r.status === 0 ? "Done: " + r.outputName + " is ready." : "Not done (status " + r.status + ").";
    const link = $("download");
    if (url) URL.revokeObjectURL(url);
    url = null;
    link.hidden = true;
    if (r.output) {
      url = URL.createObjectURL(new Blob([r.output], { type: "application/octet-stream" }));
      link.href = url;
      link.download = r.outputName;
      link.textContent = "Download " + r.outputName;
      link.hidden = false;
    }
  }

  $("file").addEventListener("change", (e) => choose(e.target.files[0]));
  const drop = $("drop");
  drop.addEventListener("dragover", (e) => {
    e.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    choose(e.dataTransfer.files[0]);
  });
  for (const id of ["mode-protect", "mode-unprotect"]) $(id).addEventListener("change", refresh);
  $("form").addEventListener("submit", run);

  createVell92p({ print: () => {}, printErr: () => {} }).then((m) => {
    mod = m;
    refresh();
  });
  if ("serviceWorker" in navigator && location.protocol !== "file:")
    navigator.serviceWorker.register("sw.js").catch(() => {});
})();
