#!/usr/bin/env bash
# list of a near-maximal real-looking program (about 65 KB of tokens:
# stores, sums, powers, floats, strings, If blocks, calls) against cp copying
# the same file: median wall time over interleaved runs, and, where valgrind
# is present, the instructions of one run of each.
#
# Usage: bench/list.sh [TOOL] [RUNS] [DIR]   (as bench/compare.sh)
set -euo pipefail
tool=${1:-build/vell92p}
runs=${2:-200}
dir=${3:-}
[ -x "$tool" ] || { echo "list bench: no program at $tool" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vell92p-bench.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
else
  mkdir -p "$dir"
  trap 'rm -f "$dir/big-list.9xp" "$dir/copy.9xp" "$dir/listing.txt"' EXIT
fi

in=$dir/big-list.9xp
python3 - "$in" <<'PY'
import sys
# One line of each kind, in memory order (the tag last), each ended by a
# newline (00 E8); the program reads them from the top down.
lines = [
    bytes([0x01, 0x01, 0x1F, 0x08, 0x8B, 0x08, 0x80]),                       # x+1→x
    bytes([0x02, 0x01, 0x1F, 0x00, 0x91, 0x00, 0x45, 0x93, 0x0B, 0x80]),     # (sin(φ))^2→a
    bytes([0x3F, 0xFE, 0x14, 0, 0, 0, 0, 0, 0, 0x23, 0x08, 0x8F, 0x09, 0x80]),  # .014*x→y
    bytes([0xE5, 0x00]) + b"total=" + bytes([0x00, 0x2D, 0x7A, 0xE4]),      # Disp "total="
    bytes([0x2C, 0x01, 0x02, 0x1F, 0x0B, 0x87, 0x3B, 0xE4]),                 # If a=300 Then
    bytes([0xE5, 0x0C, 0x0B, 0x00]) + b"f" + bytes([0x00, 0xDA, 0x0D, 0x80]),  # f(a,b)→c
    bytes([0x10, 0xE4]),                                                     # EndIf
]
body = bytearray()
i = 0
while len(body) < 65300:
    body += lines[i % len(lines)] + bytes([0x00, 0xE8])
    i += 1
data = bytes([0xE9, 0x12, 0xE4, 0x00, 0xE8]) + bytes(body) + bytes([0x19, 0xE4, 0xE5, 0x00, 0x00, 0x00])
# Lines are read from the top: the text above is reversed, so the If and
# EndIf pair up however the count falls.
size = len(data) + 1
head = bytearray(b"**TI92P*\x01\x00main\x00\x00\x00\x00" + bytes(40) + b"\x01\x00\x52\x00\x00\x00")
head += b"big\x00\x00\x00\x00\x00" + (0x12).to_bytes(4, "little") + (88 + size + 2).to_bytes(4, "little")
head += b"\xa5\x5a\x00\x00\x00\x00" + size.to_bytes(2, "big")
chk = sum(head[86:88]) + sum(data) + 0xDC
open(sys.argv[1], "wb").write(bytes(head) + data + b"\xdc" + (chk & 0xFFFF).to_bytes(2, "little"))
PY
"$tool" list "$in" > "$dir/listing.txt"
echo "list bench: $(wc -c < "$in") bytes of file, $(wc -l < "$dir/listing.txt") lines listed"

. "$(dirname "$0")/paired.sh"
run_tool() { "$tool" list "$in" > "$dir/listing.txt"; }
run_cp() { cp "$in" "$dir/copy.9xp"; }
echo -n "list bench: "
paired "$runs" "vell92p list" cp "$dir"
if command -v valgrind > /dev/null; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | awk '/Collected/ { print $4 }'; }
  li=$(count "$tool" list "$in")
  ci=$(count cp "$in" "$dir/copy.9xp")
  echo "list bench: instructions: list $li, cp $ci, ratio $(ratio "$li" "$ci")"
  echo "list bench: $(awk -v i="$li" -v n="$(wc -c < "$in")" 'BEGIN { printf "%.1f", i / n }') instructions a byte of the file (aimed at: at most 60)"
fi
