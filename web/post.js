// Put after the module's code in vell92p.js: the module made the moment its
// WebAssembly is compiled, in that same task, so that it is ready before
// the page's first layout wherever it can be; app.js takes it up.
if (typeof window === "object" && window.vell92pWasm) {
  window.vell92pModule = window.vell92pWasm.then((wasm) => createVell92p({
    print() {},
    printErr() {},
    instantiateWasm(imports, done) {
      const instance = new WebAssembly.Instance(wasm, imports);
      done(instance, wasm);
      return instance.exports;
    },
  }));
  window.vell92pModule.then(() => { window.vell92pReady = performance.now(); }, () => {});
}
