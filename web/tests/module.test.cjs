// The web module against the native program: the same command lines on the
// same files give the same status, the same report and the same files.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { root, shared, loadModule, loadLister, tool, runNative, helloAsText } = require("./common.cjs");

// info's table without its last column, SOURCE: the page's module has no
// listing (its source view is a module of its own) and so no such column.
function withoutSource(text) {
  const lines = text.split("\n");
  const at = lines[0].startsWith("FILE") ? lines[0].indexOf("  SOURCE") : -1;
  if (at < 0) return text;
  return lines.map((l) => (l.length > at + 2 && l.slice(at, at + 2) === "  " && l[at + 2] !== " " ? l.slice(0, at).trimEnd() : l))
    .join("\n");
}

function same(mod, files, args, what) {
  const web = tool().runArgs(mod, files, args);
  const nat = runNative(files, args);
  assert.strictEqual(web.status, nat.status, what + ": status");
  const info = args[0] === "--info" || args[0] === "info";
  const natReport = nat.report.toString("utf8");
  assert.strictEqual(web.report, info ? withoutSource(natReport) : natReport, what + ": report");
  assert.strictEqual(web.errors, nat.errors.toString("utf8"), what + ": standard error");
  assert.deepStrictEqual(Object.keys(web.files).sort(), Object.keys(nat.files).sort(), what + ": files");
  for (const name of Object.keys(nat.files))
    assert.ok(Buffer.from(web.files[name]).equals(nat.files[name]), what + ": bytes of " + name);
  return web;
}

const hello = fs.readFileSync(path.join(root, "examples", "hello.9xp"));

test("a table of command lines gives what the native program gives", async () => {
  const mod = await loadModule();
  const files = { "hello.9xp": hello };
  const locked = same(mod, files, ["hello.9xp", "/C", "s3cret", "/O", "locked.9xp"], "protect").files["locked.9xp"];
  const rows = [
    [["--version"], "version"],
    [["hello.9xp", "/O", "out.9xp"], "protect"],
    [["hello.9xp", "/Oout.9xp", "/Vfresh", "/Fwork", "/Cabc"], "joined values"],
    [["hello.9xp", "/O", "out.9xp", "/V", "fresh", "/F", "work"], "renamed"],
    [["hello.9xp"], "no /O"],
    [["hello.9xp", "/O", "out.9xp", "/C", ""], "an empty passcode, last"],
    [["hello.9xp", "/O", "out.9xp", "/V", ""], "an empty name, last"],
    [["missing.9xp", "/O", "out.9xp"], "missing"],
    [["hello.9xp", "/U", "/O", "out.9xp"], "never protected"],
    [["locked.9xp", "/U", "/C", "wrong", "/O", "out.9xp"], "wrong passcode"],
    [["locked.9xp", "/U", "/C", "s3cret", "/O", "out.9xp"], "unprotect"],
    [["locked.9xp", "/O", "twice.9xp", "/C", "again"], "protect twice"],
    [["--info", "hello.9xp", "locked.9xp", "missing.9xp"], "info"],
    [["hello.9xp", "s3cret", "/O", "out.9xp"], "an argument ignored"],
    [["protect", "-c", "pw", "hello.9xp"], "the subcommands' syntax"],
    [["unprotect", "-c", "s3cret", "-d", ".", "-f", "locked.9xp"], "into a folder, replacing"],
    [["protect", "--bogus", "hello.9xp"], "an unknown option"],
    [["protect", "-c", "pw", "--name=\u00e9te", "-o", "out.9xp", "hello.9xp"], "a name beyond ASCII"],
    [["protect", "-c", "pw", "--name=\u03c3x", "hello.9xp"], "a name the calculator keeps"],
    [["protect", "-c", "pw", "-o", "nosuch/out.9xp", "hello.9xp"], "a save into no folder"],
    [["hello.9xp", "/C", "pw", "/O", "nosuch/out.9xp"], "a save into no folder, classic"],
    [["protect", "--passcode-file", "pw.txt", "-o", "out.9xp", "hello.9xp"], "a passcode file"],
  ];
  const pw = Buffer.from("pw\n");
  for (const [args, what] of rows) same(mod, { "hello.9xp": hello, "locked.9xp": locked, "pw.txt": pw }, args, what);
  // The help screens are the source view's module's, which holds the whole
  // driver; the page's own, whose page never shows them, points to the
  // command line, with the same status.
  const lister = await loadLister();
  for (const [args, what] of [[[], "no arguments"], [["/?"], "help"], [["--help"], "long help"]]) {
    same(lister, { "hello.9xp": hello }, args, what + " (the source view's module)");
    const page = tool().runArgs(mod, { "hello.9xp": hello }, args);
    assert.strictEqual(page.status, runNative({ "hello.9xp": hello }, args).status, what + ": status");
    assert.match(page.report, /has no help screen \(the web page's module\): see 'vell92p --help'/, what);
  }
  // The page asks for no JSON, and the module is built without it.
  const json = tool().runArgs(mod, { "hello.9xp": hello }, ["info", "--json", "hello.9xp"]);
  assert.strictEqual(json.status, 10);
  assert.match(json.errors, /writes no JSON/);
});

// The source view's module lists as the native program does, protected
// programs included; the page's own module leaves listing to it.
test("the source view's module gives what the native program's list gives", async () => {
  const lister = await loadLister();
  const mod = await loadModule();
  const tools = fs.readFileSync(path.join(root, "examples", "tools.89g"));
  const locked = same(mod, { "tools.89g": tools }, ["tools.89g", "/C", "s3cret", "/O", "locked.89g"], "protect").files["locked.89g"];
  const files = [["hello.9xp", hello], ["tools.89g", tools], ["locked.89g", Buffer.from(locked)]];
  const listing = path.join(shared, "corpus-listing");
  if (fs.existsSync(path.join(listing, "expected.tsv")))
    for (const line of fs.readFileSync(path.join(listing, "expected.tsv"), "utf8").trim().split("\n").slice(1)) {
      const file = line.split("\t")[0];
      files.push([tool().safeName(path.basename(file)), fs.readFileSync(path.join(listing, file))]);
    }
  for (const [name, bytes] of files)
    for (const passcode of ["", "s3cret", "wrong"]) {
      const web = tool().listSource(lister, { name, bytes }, passcode);
      const args = ["list", passcode ? "--passcode=" + passcode : "--default-passcode", "--", name];
      const nat = runNative({ [name]: bytes }, args);
      assert.strictEqual(web.status, nat.status, name + " " + passcode + ": status");
      assert.strictEqual(web.text, nat.report.toString("utf8"), name + " " + passcode + ": listing");
      assert.strictEqual(web.errors, nat.errors.toString("utf8"), name + " " + passcode + ": standard error");
    }
  // In colour, as the view asks for it, too.
  for (const [name, bytes] of files.slice(0, 2)) {
    const web = tool().listSource(lister, { name, bytes }, "", true);
    const nat = runNative({ [name]: bytes }, ["list", "--default-passcode", "--color=always", "--", name]);
    assert.match(web.text, /\x1b\[35mPrgm\x1b\[0m/, name + ": colours");
    assert.strictEqual(web.text, nat.report.toString("utf8"), name + ": the coloured listing");
  }
  const page = tool().runArgs(mod, { "hello.9xp": hello }, ["list", "hello.9xp"]);
  assert.strictEqual(page.status, 10);
  assert.match(page.errors, /source view/);
});

// The module that lists holds the tokenizer too: it tokenizes a program's
// text, and protects a text and a variable stored as text, alone or in a
// group, as the native program does; the page's own module has no tokenizer.
test("the listing's module tokenizes and protects a program's text as the native program does", async () => {
  const lister = await loadLister();
  const mod = await loadModule();
  const files = {
    "hello.txt": Buffer.from(":()\r\n:Prgm\r\n:  disp 2x\r\n:EndPrgm\r\n"),
    "two.txt": Buffer.from("main\\a\n()\nPrgm\nEndPrgm\n\nwork\\b\n(x)\nx\n"),
    "bad.txt": Buffer.from("()\nPrgm\nDisp \"Hi\nEndPrgm\n"),
    "text.9xp": helloAsText(hello, 86),
    "tools.89g": helloAsText(fs.readFileSync(path.join(root, "examples", "tools.89g")), 134),
  };
  const rows = [
    [["tokenize", "--", "hello.txt"], "tokenize"],
    [["tokenize", "--name=Fresh", "--folder=w", "--model=89", "--", "hello.txt"], "tokenize, named, for the TI-89"],
    [["tokenize", "--output=g.89g", "--", "two.txt"], "a group from a text of two programs"],
    [["tokenize", "--", "two.txt"], "two programs for one file"],
    [["tokenize", "--", "bad.txt"], "a refusal at its place"],
    [["tokenize", "--", "text.9xp"], "a variable file is no text"],
    [["protect", "--passcode=pw", "--", "hello.txt"], "protect a text"],
    [["protect", "--passcode=pw", "--", "text.9xp"], "protect a variable stored as text"],
    [["protect", "--passcode=pw", "--only=hello", "--", "tools.89g"], "protect a group's variable stored as text"],
    [["list", "--", "hello.txt"], "list a text"],
  ];
  for (const [args, what] of rows) same(lister, files, args, what);
  const page = tool().runArgs(mod, files, ["tokenize", "--", "hello.txt"]);
  assert.strictEqual(page.status, 10);
  assert.match(page.errors, /tokenizes no text/);

  // The page sends a text and a file holding a variable stored as text to
  // that module, and names each result as the command line does beside it.
  const { runForm, variables, needsTokenizer } = tool();
  const file = (name) => ({ name, bytes: files[name], vars: variables(mod, { name, bytes: files[name] }) });
  assert.deepStrictEqual(file("tools.89g").vars.map((v) => v.name + ":" + v.program + ":" + v.text),
                         ["hello:false:true", "okay:true:false", "greeting:false:false"]);
  assert.strictEqual(needsTokenizer({ bytes: hello, vars: variables(mod, { name: "h.9xp", bytes: hello }) }, "protect"), false);
  assert.strictEqual(needsTokenizer({ bytes: hello }, "tokenize"), true);
  for (const [name, mode, args] of [["hello.txt", "protect", ["protect", "-c", "pw", "hello.txt"]],
                                    ["hello.txt", "tokenize", ["tokenize", "hello.txt"]],
                                    ["text.9xp", "protect", ["protect", "-c", "pw", "text.9xp"]],
                                    ["tools.89g", "protect", ["protect", "-c", "pw", "tools.89g"]]]) {
    const f = file(name);
    assert.strictEqual(needsTokenizer(f, mode), true, name);
    const r = runForm(lister, f, { mode, passcode: "pw" });
    const nat = runNative({ [name]: files[name] }, args);
    const made = Object.keys(nat.files).filter((n) => n !== name);
    assert.strictEqual(r.status, 0, name + " " + mode + ": " + r.errors);
    assert.deepStrictEqual([r.outputName], made, name + " " + mode);
    assert.ok(Buffer.from(r.output).equals(nat.files[made[0]]), name + " " + mode + ": bytes");
  }
});

// One test a corpus, reported as skipped (not passed) where it is not there.
for (const corpus of ["corpus", "corpus-layouts", "corpus-refused"]) {
  const dir = path.join(shared, corpus);
  const there = fs.existsSync(path.join(dir, "expected.tsv"));
  test("every file of " + corpus + " gives what the native program gives",
       { skip: there ? false : "not found at " + dir }, async (t) => {
    const mod = await loadModule();
    let count = 0;
    const lines = fs.readFileSync(path.join(dir, "expected.tsv"), "utf8").trim().split("\n").slice(1);
    for (const line of lines) {
      const file = line.split("\t")[0];
      const name = tool().safeName(path.basename(file));
      const bytes = fs.readFileSync(path.join(dir, file));
      const p = same(mod, { [name]: bytes }, [name, "/C", "pw", "/O", "locked"], file + " protect");
      if (p.status === 0) {
        const back = same(mod, { locked: p.files["locked"] }, ["locked", "/U", "/C", "pw", "/O", "back"], file + " unprotect");
        assert.ok(Buffer.from(back.files["back"]).equals(bytes), file + ": round trip");
      }
      same(mod, { [name]: bytes }, ["--info", name], file + " info");
      count++;
    }
    assert.ok(count > 0, corpus + " lists no file");
    t.diagnostic(count + " files compared");
  });
}

test("the page's command line keeps every value a value", async () => {
  const mod = await loadModule();
  const { runForm, safeName, outputName, variables } = tool();
  // A file name and a passcode that read as switches and options on their own.
  const r = runForm(mod, { name: "/hello.9xp", bytes: hello }, { mode: "protect", passcode: "--info", name: "x", folder: "w" });
  assert.strictEqual(r.status, 0, r.report + r.errors);
  assert.strictEqual(r.outputName, "file_hello-locked.9xp");
  const back = runForm(mod, { name: r.outputName, bytes: r.output }, { mode: "unprotect", passcode: "--info" });
  assert.strictEqual(back.status, 0, back.report + back.errors);
  assert.strictEqual(back.outputName, "file_hello-unlocked.9xp");
  // A name the calculator cannot hold is refused in the tool's words.
  const bad = runForm(mod, { name: "hello.9xp", bytes: hello }, { mode: "protect", name: "--info" });
  assert.strictEqual(bad.status, 10);
  assert.strictEqual(bad.output, null);
  assert.match(bad.errors, /is not a name the calculator can hold/);
  assert.strictEqual(safeName("--info"), "file--info");
  assert.strictEqual(outputName(mod, "prog.89g", "protect"), "prog-locked.89g");
  assert.strictEqual(outputName(mod, "prog.89g", "unprotect"), "prog-unlocked.89g");
  assert.strictEqual(outputName(mod, "prog-locked.89g", "unprotect"), "prog-unlocked.89g");
  // The bytes come back, names apart.
  const plain = runForm(mod, { name: "hello.9xp", bytes: hello }, { mode: "protect" });
  const again = runForm(mod, { name: plain.outputName, bytes: plain.output }, { mode: "unprotect" });
  assert.ok(Buffer.from(again.output).equals(hello));
  // A group's variables, and one of them chosen.
  const tools = fs.readFileSync(path.join(root, "examples", "tools.89g"));
  const vars = variables(mod, { name: "tools.89g", bytes: tools });
  assert.deepStrictEqual(vars.map((v) => v.name + ":" + v.program), ["hello:true", "okay:true", "greeting:false"]);
  const one = runForm(mod, { name: "tools.89g", bytes: tools }, { mode: "protect", passcode: "pw", only: ["main\\okay"] });
  assert.strictEqual(one.status, 0, one.report + one.errors);
  assert.match(one.report, /1 of 3 variables protected/);
});
