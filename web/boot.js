// Loaded first and run as soon as it arrives, before the page's other
// scripts: the tool's WebAssembly is fetched (the preload's response) and
// compiled from here, streaming, while the rest of the page loads; app.js
// instantiates the compiled module (or starts this itself, should it run
// first).
window.vell92pCompile = () => (WebAssembly.compileStreaming
  ? WebAssembly.compileStreaming(fetch("vell92p.wasm", { credentials: "same-origin" }))
  : fetch("vell92p.wasm").then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)));
window.vell92pWasm = window.vell92pWasm || window.vell92pCompile();
window.vell92pWasm.catch(() => {});
