#!/usr/bin/env python3
"""Writes src/charset_68k.inc, the calculator's 256 characters in UTF-8,
src/tags_68k.inc, its four tag tables (primary, after E3, after E4, after
1C), and src/charset_link.inc, the characters as the link software's export
text writes them (its \\name\\ escapes), as C++ data for names and listings,
and src/words_68k.inc, the tags' texts as the tokenizer reads them, from the
format notes' two tables and the escapes the listing note gives.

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
    return c_literal(text.encode("utf-8"))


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


def c_literal(raw):
    out = ""
    for b in raw:
        if 0x20 <= b < 0x7F and chr(b) not in '"\\?':
            out += chr(b)
        else:
            out += "\\x%02X" % b
    return '"' + re.sub(r'(\\x[0-9A-F]{2})(?=[0-9A-Fa-f])', r'\1""', out) + '"'


def link_escapes(folder):
    """The export's escape names by byte: the ones seen in the data (the
    note's table) and the ones it lists as known from elsewhere."""
    with open(os.path.join(folder, "listing.md"), encoding="utf-8") as f:
        text = f.read()
    part = text[text.index("Escapes seen in the data"):text.index("### TI-Edit")]
    names = {}
    for m in re.finditer(r"^\| `\\(.+)\\` \| ([0-9A-F]{2}) \|", part, re.M):
        names[int(m.group(2), 16)] = m.group(1)
    other = part[part.index("Other names"):part.index("tokens89 reads")]
    for m in re.finditer(r"`([^`]+)` ([0-9A-F]{2})\b", other):
        names[int(m.group(2), 16)] = m.group(1)
    return names


def link_char(b, names):
    """One calculator character in the export text: printable ASCII as it
    is, a named one as \\name\\, the control codes 01-1F with no name as
    \\xNN\\ (as raw bytes they would act on a terminal or break the lines), any
    other as its byte."""
    if 0x20 <= b < 0x7F:
        return bytes([b])
    if b in names:
        return b"\\" + names[b].encode("latin-1") + b"\\"
    if b < 0x20:
        return b"\\x%02X\\" % b
    return bytes([b])


def link_text(text, utf8, names):
    """A tag's UTF-8 text in the export's characters: each character of the
    table (the longest that matches) as link_char writes it; ASCII as it is;
    what the table lacks as its UTF-8."""
    out = b""
    i = 0
    while i < len(text):
        if ord(text[i]) < 0x80 and not (i + 1 < len(text) and ord(text[i + 1]) >= 0x80):
            out += text[i].encode("ascii")
            i += 1
            continue
        best, best_len = -1, 0
        for b in range(1, 256):
            if len(utf8[b]) > best_len and text.startswith(utf8[b], i):
                best, best_len = b, len(utf8[b])
        if best < 0 and text[i] == "\u1d4d":  # the gradian mark, drawn at 0xAA
            best, best_len = 0xAA, 1
        if best < 0:
            out += text[i].encode("utf-8")
            i += 1
            continue
        out += link_char(best, names)
        i += best_len
    return out


HEAD = ("// Made by scripts/gen-listing-tables.py from the format notes' tables;\n"
        "// change those, not this.\n")


def charset(folder):
    utf8 = [""] * 256
    with open(os.path.join(folder, "charset-68k.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            r = line.rstrip("\n").split("\t")
            utf8[int(r[0], 16)] = "".join(chr(int(u[2:], 16)) for u in r[1].split())
    return utf8


def main(folder, out):
    utf8 = charset(folder)
    names = link_escapes(folder)
    rows = {name: ["{}"] * 256 for name in TABLES.values()}
    texts = []
    with open(os.path.join(folder, "tags-68k.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            r = line.rstrip("\n").split("\t")
            table, byte, text, kind, ops, prec, notes = r[0], int(r[1], 16), r[3], r[4], r[5], r[6], r[7]
            kind_c = "TK_FUNCTION" if kind.startswith("function") else KINDS[kind]
            shape, fixed, lo, hi = operands(ops)
            top_left = "true" if notes.startswith("top=left") else "false"
            texts.append((table, byte, text, kind))
            rows[TABLES[table]][byte] = "{%s, %s, %s, %d, %d, %d, %s, %s, %s}" % (
                c_string(text), kind_c, shape, fixed, lo, hi, int(prec) if prec else 0, top_left,
                c_literal(link_text(text, utf8, names)))
    chars = [c_string(c) if c else "{}" for c in utf8]
    write_words(out, texts, utf8)
    with open(os.path.join(out, "tags_68k.inc"), "w", encoding="utf-8") as f:
        f.write(HEAD + "// {text, kind, operands, fixed count, tail min, tail max, level, top=left, export text}\n")
        for name in TABLES.values():
            f.write("const tag_row %s[256] = {\n" % name)
            for i, row in enumerate(rows[name]):
                f.write("    %s, // %02X\n" % (row, i))
            f.write("};\n")
    with open(os.path.join(out, "charset_68k.inc"), "w", encoding="utf-8") as f:
        # Rows of bytes, each as long as the longest character and its NUL,
        # not pointers: a table of pointers weighs more than the characters.
        width = max(len(c.encode("utf-8")) for c in utf8) + 1
        f.write(HEAD + "const char ti_charset_utf8[256][%d] = {\n" % width)
        for i, c in enumerate(chars):
            f.write("    %s, // %02X\n" % (c, i))
        f.write("};\n")
    with open(os.path.join(out, "charset_link.inc"), "w", encoding="utf-8") as f:
        f.write(HEAD + "// Each character as the export text writes it, and its bare escape name.\n")
        f.write("const char* const ti_charset_link[256] = {\n")
        for b in range(256):
            # 00 ends a name and never stands in one: as the UTF-8 table has it.
            raw = utf8[b].encode("utf-8") if b == 0 else link_char(b, names)
            f.write("    %s, // %02X\n" % (c_literal(raw), b))
        f.write("};\n")
        f.write("const char* const ti_link_escape[256] = {\n")
        for b in range(256):
            f.write("    %s, // %02X\n" % (c_literal(names[b].encode("latin-1")) if b in names else "nullptr", b))
        f.write("};\n")


TABLE_ENUMS = {
    "primary": "TAGS_PRIMARY", "ext (after E3)": "TAGS_EXT",
    "command (after E4)": "TAGS_COMMAND", "sysvar (after 1C)": "TAGS_SYSVAR",
}


def write_words(out, texts, utf8):
    """words_68k.inc: each tag's text as the tokenizer reads it, in the
    calculator's characters folded to lower case (a function's without its
    bracket), sorted: the tag tables read the other way round."""
    chars = {}
    for b in range(1, 256):
        if utf8[b]:
            chars.setdefault(utf8[b], b)
    longest = max(len(c) for c in chars)

    def to_ti(text):
        got, i = bytearray(), 0
        while i < len(text):
            for n in range(min(longest, len(text) - i), 0, -1):
                if text[i:i + n] in chars:
                    got.append(chars[text[i:i + n]])
                    i += n
                    break
            else:
                return None
        return bytes(got)

    def fold(b):
        return b + 0x20 if 0x41 <= b <= 0x5A or (0xC0 <= b <= 0xDE and b != 0xD7) else b

    rows = []
    for table, byte, text, kind in texts:
        text = text.strip(" ")
        ti = to_ti(text) if text and "\u27e8" not in text else None
        if not ti:
            continue
        key = bytes(fold(b) for b in ti)
        if kind.startswith("function") and table in ("primary", "ext (after E3)") and key.endswith(b"("):
            key = key[:-1]
        if key:
            rows.append((key, list(TABLE_ENUMS).index(table), byte))
    rows.sort()  # by text, the primary table first
    with open(os.path.join(out, "words_68k.inc"), "w", encoding="utf-8") as f:
        f.write(HEAD + "// {the text in the calculator's characters, folded; its length; table; tag}\n")
        f.write("const word_row words_68k[] = {\n")
        for key, table, byte in rows:
            f.write("    {%s, %d, %s, 0x%02X},\n" % (c_literal(key), len(key), list(TABLE_ENUMS.values())[table], byte))
        f.write("};\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "../shared/formats", sys.argv[2] if len(sys.argv) > 2 else "src")
