// Put before the module's code in vell92p.js: its WebAssembly fetched (the
// preload's response) and compiled, streaming, as soon as the script runs,
// while the rest of the page loads.
if (typeof window === "object" && typeof WebAssembly === "object" && WebAssembly.compileStreaming)
  window.vell92pWasm = WebAssembly.compileStreaming(fetch("vell92p.wasm", { credentials: "same-origin" }));
