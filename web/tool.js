// The page's use of the tool, apart from the page itself: it runs the
// command-line tool's own code (the WebAssembly module) on files held in
// memory, with a command line built from the form.  The Node tests use the
// same functions.
(function (root) {
  "use strict";

  // The module's files are held in memory, by name, in one folder: these
  // put the given ones ({name: bytes}) there alone, and read back all it
  // holds.
  function putFiles(mod, files) {
    mod.ccall("web_clear", null, [], []);
    for (const [name, bytes] of Object.entries(files)) {
      const at = mod.ccall("web_put", "number", ["string", "number"], [name, bytes.length]);
      mod.HEAPU8.set(bytes, at); // the view as it is after web_put, which may grow the memory
    }
  }

  function takeFiles(mod) {
    const after = {};
    for (const name of mod.ccall("web_names", "string", [], []).split("\n")) {
      if (!name) continue;
      const at = mod.ccall("web_data", "number", ["string"], [name]);
      after[name] = mod.HEAPU8.slice(at, at + mod.ccall("web_size", "number", ["string"], [name]));
    }
    mod.ccall("web_clear", null, [], []);
    return after;
  }

  // Each argument ends with a line feed, so that an empty one is kept.
  const lines = (args) => args.map((a) => a + "\n").join("");

  // Runs one command line on the given files ({name: bytes}) alone in the
  // module's folder; returns the exit status, the report exactly as the
  // tool printed it, what it said on standard error, and every file the
  // folder holds afterwards.
  function runArgs(mod, files, args) {
    putFiles(mod, files);
    const status = mod.ccall("web_run", "number", ["string"], [lines(args)]);
    const report = mod.ccall("web_report", "string", [], []);
    const errors = mod.ccall("web_errors", "string", [], []);
    return { status, report, errors, files: takeFiles(mod) };
  }

  // A name for the file in the tool's folder: the name chosen, with only
  // plain characters, never one that could read as a switch or an option.
  function safeName(name) {
    let n = String(name).replace(/[^A-Za-z0-9._-]/g, "_");
    if (!/^[A-Za-z0-9]/.test(n)) n = "file" + n;
    return n.slice(0, 100);
  }

  // The name the command line gives the result: prog.9xp protected gives
  // prog-locked.9xp, and that unprotected prog-unlocked.9xp.
  function outputName(mod, input, mode) {
    return mod.ccall("web_output_name", "string", ["string", "number"], [input, mode === "unprotect" ? 1 : 0]);
  }

  // A program's text, not a variable file: the tool reads as a text what
  // does not begin with **TI.
  const isText = (bytes) => String.fromCharCode(...bytes.subarray(0, 4)) !== "**TI";

  // Whether the form's run on the file needs the tokenizer, which only the
  // module of the source view and of a program's text holds: to tokenize,
  // and for a text or a file holding a variable stored as text.
  const needsTokenizer = (file, mode) =>
    mode === "tokenize" || isText(file.bytes) || (file.vars || []).some((v) => v.text);

  // The command line for a form, in the subcommands' syntax: every value
  // joined to its option and the file after "--", so that no value can read
  // as an option of its own.  An empty passcode means the tool's default.
  // Without an output the tool names the result beside its input.
  function buildArgs(input, output, opts) {
    const args = [opts.mode === "unprotect" || opts.mode === "tokenize" ? opts.mode : "protect"];
    if (output) args.push("--output=" + output);
    if (opts.mode !== "tokenize") args.push(opts.passcode ? "--passcode=" + opts.passcode : "--default-passcode");
    if (opts.name) args.push("--name=" + opts.name);
    if (opts.folder) args.push("--folder=" + opts.folder);
    for (const v of opts.only || []) args.push("--only=" + v);
    args.push("--", input);
    return args;
  }

  // One run of the form: the file chosen, the mode, passcode and names, and
  // the variables of a group to change (all without).  A run that tokenizes
  // names its result as the command line does (a text's name, model and
  // extension are the tool's to choose): the one file it adds.
  function runForm(mod, file, opts) {
    const input = safeName(file.name);
    const chosen = needsTokenizer(file, opts.mode) ? null : outputName(mod, input, opts.mode);
    const r = runArgs(mod, { [input]: file.bytes }, buildArgs(input, chosen, opts));
    const output = chosen || Object.keys(r.files).find((n) => n !== input) || null;
    const saved = r.status === 0 || r.status === 11;
    return {
      status: r.status,
      report: r.report,
      errors: r.errors,
      outputName: output,
      output: saved && r.files[output] ? r.files[output] : null,
    };
  }

  // The source of a file's programs, by the source view's module (mod is
  // that module: web_list in place of web_run); an empty passcode means the
  // tool's default, as for protect and unprotect.
  // With color, the text carries the terminal's colour sequences around
  // what a reader tells apart, as on the command line with --color.
  function listSource(mod, file, passcode, color) {
    const input = safeName(file.name);
    const args = ["list", passcode ? "--passcode=" + passcode : "--default-passcode"];
    if (color) args.push("--color=always");
    args.push("--", input);
    putFiles(mod, { [input]: file.bytes });
    const status = mod.ccall("web_list", "number", ["string"], [lines(args)]);
    const r = { status, text: mod.ccall("web_report", "string", [], []), errors: mod.ccall("web_errors", "string", [], []) };
    takeFiles(mod);
    return r;
  }

  // The variables of a file: folder, name, type, whether it is a tokenized
  // program or function or one stored as text, and its lock blocks; empty
  // when it cannot be read.
  function variables(mod, file) {
    const name = safeName(file.name);
    putFiles(mod, { [name]: file.bytes });
    const text = mod.ccall("web_variables", "string", ["string"], [name]);
    takeFiles(mod);
    return text.split("\n").filter((l) => l).map((l) => {
      const [folder, vname, type, form, blocks] = l.split("\t");
      return { folder, name: vname, type, program: form === "1", text: form === "t", blocks: Number(blocks) };
    });
  }

  const api = { runArgs, safeName, outputName, buildArgs, needsTokenizer, runForm, variables, listSource };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.vell92pTool = api;
})(typeof self !== "undefined" ? self : this);
