#!/usr/bin/env python3
"""Writes src/reserved_names.inc: the names the calculator keeps for itself
(its system variables and the names of its built-in functions and commands),
as they would be typed for a variable, from the tag table of the format notes.

Usage: scripts/gen-reserved-names.py ../shared/formats/tags-68k.tsv > src/reserved_names.inc
"""
import sys

# The letters a name may hold besides a-z, 0-9 and _: the Greek letters and
# the Latin-1 letters of the calculator's character set (not pi).
GREEK = "αβΓγΔδεζθλξρστφψΩω"
LATIN1 = "".join(chr(c) for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7))


def fold(name):
    return "".join(c.lower() if ("A" <= c <= "Z" or "À" <= c <= "Þ") else c for c in name)


def is_name(name):
    ok = set("abcdefghijklmnopqrstuvwxyz0123456789_") | set(GREEK) | set(LATIN1.lower())
    return 1 <= len(name) <= 8 and not name[0].isdigit() and all(c in ok for c in name)


def reserved(path):
    names = set()
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            row = line.rstrip("\n").split("\t")
            if len(row) < 5:
                continue
            table, kind, text = row[0], row[4], row[3]
            if not (kind.startswith("function") or kind == "command" or table.startswith("sysvar")):
                continue
            name = fold(text[:-1] if text.endswith("(") else text)
            if is_name(name):
                names.add(name)
    return sorted(names, key=lambda n: n.encode("utf-8"))


if __name__ == "__main__":
    names = reserved(sys.argv[1])
    print("// The names the calculator keeps for itself, folded to lower case as it")
    print("// stores names, in byte order (UTF-8); made by scripts/gen-reserved-names.py.")
    line = ""
    for n in names:
        item = '"%s",' % n
        if len(line) + len(item) + 1 > 100:
            print(line.rstrip())
            line = ""
        line += item + " "
    print(line.rstrip())
