#!/usr/bin/env python3
"""Writes src/charset_68k.inc, the calculator's 256 characters in UTF-8, and
src/tags_68k.inc, its four tag tables (primary, after E3, after E4, after
1C), as C++ data for names and listings, from the format notes' two tables.

Usage: scripts/gen-listing-tables.py ../shared/formats src
"""
import os
import re
import sys

KINDS = {
    "variable": "TK_LEAF", "number": "TK_NUMBER", "constant": "TK_CONSTANT",
    "string": "TK_STRING", "list": "TK_LIST", "operator-infix": "TK_INFIX",
    "operator-prefix": "TK_PREFIX", "operator-postfix": "TK_POSTFIX",
    "command": "TK_COMMAND", "structural": "TK_STRUCTURAL", "other": "TK_OTHER",
}
TABLES = {
    "primary": "tags_primary", "ext (after E3)": "tags_ext",
    "command (after E4)": "tags_command", "sysvar (after 1C)": "tags_sysvar",
}


def c_string(text):
    out = ""
    for b in text.encode("utf-8"):
        if 0x20 <= b < 0x7F and chr(b) not in '"\\?':
            out += chr(b)
        else:
            out += "\\x%02X" % b
    # A hex escape runs on over hex digits: cut the literal after each one.
    return '"' + re.sub(r'(\\x[0-9A-F]{2})(?=[0-9A-Fa-f])', r'\1""', out) + '"'


def operands(layout):
    """(shape, fixed, tail_min, tail_max)"""
    if layout == "":
        return "OP_NONE", 0, 0, 0
    if layout.isdigit():
        return "OP_FIXED", int(layout), 0, 0
    m = re.fullmatch(r"(1 \+ |name \+ )?var \(END_TAG-terminated, (\d+)-(\d+|n)\)", layout)
    if not m:
        sys.exit("unknown operands: " + layout)
    lo, hi = int(m.group(2)), 255 if m.group(3) == "n" else int(m.group(3))
    shape = {None: "OP_TAIL", "1 + ": "OP_ONE_TAIL", "name + ": "OP_NAME_TAIL"}[m.group(1)]
    return shape, 0, lo, hi


HEAD = ("// Made by scripts/gen-listing-tables.py from the format notes' tables;\n"
        "// change those, not this.\n")


def main(folder, out):
    rows = {name: ["{}"] * 256 for name in TABLES.values()}
    with open(os.path.join(folder, "tags-68k.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            r = line.rstrip("\n").split("\t")
            table, byte, text, kind, ops, prec, notes = r[0], int(r[1], 16), r[3], r[4], r[5], r[6], r[7]
            kind_c = "TK_FUNCTION" if kind.startswith("function") else KINDS[kind]
            shape, fixed, lo, hi = operands(ops)
            top_left = "true" if notes.startswith("top=left") else "false"
            rows[TABLES[table]][byte] = "{%s, %s, %s, %d, %d, %d, %s, %s}" % (
                c_string(text), kind_c, shape, fixed, lo, hi, int(prec) if prec else 0, top_left)
    chars = ["{}"] * 256
    with open(os.path.join(folder, "charset-68k.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            r = line.rstrip("\n").split("\t")
            text = "".join(chr(int(u[2:], 16)) for u in r[1].split())
            chars[int(r[0], 16)] = c_string(text)
    with open(os.path.join(out, "tags_68k.inc"), "w", encoding="utf-8") as f:
        f.write(HEAD + "// {text, kind, operands, fixed count, tail min, tail max, level, top=left}\n")
        for name in TABLES.values():
            f.write("const tag_row %s[256] = {\n" % name)
            for i, row in enumerate(rows[name]):
                f.write("    %s, // %02X\n" % (row, i))
            f.write("};\n")
    with open(os.path.join(out, "charset_68k.inc"), "w", encoding="utf-8") as f:
        f.write(HEAD + "const char* const ti_charset_utf8[256] = {\n")
        for i, c in enumerate(chars):
            f.write("    %s, // %02X\n" % (c, i))
        f.write("};\n")

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "../shared/formats", sys.argv[2] if len(sys.argv) > 2 else "src")
