#!/usr/bin/env bash
# tokenize of a real-looking program text of about 30 KB (stores, sums,
# powers, floats, strings, If blocks, loops, calls, comments, locals)
# against cp copying the same text: median wall time over interleaved runs,
# and, where valgrind is present, the instructions of one run of each and
# the tool's instructions per byte of text; and one line of 2,500 and of
# 5,000 comparisons (and of sums), whose cost a byte must not grow with the
# line: a reader that is quadratic in a chain of operators shows it there.
#
# Usage: bench/tokenize.sh [TOOL] [RUNS] [DIR]   (as bench/compare.sh)
set -euo pipefail
tool=${1:-build/vell92p}
runs=${2:-200}
dir=${3:-}
[ -x "$tool" ] || { echo "tokenize bench: no program at $tool" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vell92p-bench.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
else
  mkdir -p "$dir"
  trap 'rm -f "$dir/big.txt" "$dir/big.9xp" "$dir/copy.txt" "$dir/chain.txt" "$dir/chain.9xp"' EXIT
fi

in=$dir/big.txt
python3 - "$in" <<'PY'
import sys
body = [
    "x+1→x",
    "(sin(φ))^2→a",
    "0.014*x→y",
    'Disp "total=",round(a*b/(π),4)',
    "If a=300 Then",
    "  f(a,b)→c",
    "  For i,1,dim(lst)",
    "    lst[i]^2+√(abs(c))→lst[i]",
    "  EndFor",
    "Else",
    '  Disp "L="&string(approx(60*l*n))&" revs."',
    "EndIf",
    "© the next part reads the list again",
    "While k<10 and not done",
    "  k+1→k:2k(k-1)/3→m[k,1]:−k→j",
    "EndWhile",
]
lines = ["(a,b,lst)", "Prgm", "Local x,y,c,k,m,i,done,φ,l,n"]
i = 0
while sum(len(l.encode()) + 1 for l in lines) < 30000 or i % len(body) != 0:
    lines.append(body[i % len(body)])
    i += 1
lines.append("EndPrgm")
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(lines) + "\n")
PY
"$tool" tokenize -f -q -o "$dir/big.9xp" "$in"
bytes=$(wc -c < "$in")
echo "tokenize bench: $bytes bytes of text, $(wc -l < "$in") lines, $(( $(wc -c < "$dir/big.9xp") - 91 )) data bytes tokenized"

. "$(dirname "$0")/paired.sh"
run_tool() { "$tool" tokenize -f -q -o "$dir/big.9xp" "$in"; }
run_cp() { cp "$in" "$dir/copy.txt"; }
echo -n "tokenize bench: "
paired "$runs" "vell92p tokenize" cp "$dir"
if command -v valgrind > /dev/null; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | awk '/Collected/ { print $4 }'; }
  ti=$(count "$tool" tokenize -f -q -o "$dir/big.9xp" "$in")
  ci=$(count cp "$in" "$dir/copy.txt")
  echo "tokenize bench: instructions: tokenize $ti ($(ratio "$ti" "$bytes") a byte of text), cp $ci, ratio $(ratio "$ti" "$ci")"
  # The reading of the text apart: its lines, their characters and the
  # words looked up, each function with what it calls.
  if command -v callgrind_annotate > /dev/null; then
    valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" "$tool" tokenize -f -q -o "$dir/big.9xp" "$in" \
      > /dev/null 2>&1
    callgrind_annotate --inclusive=yes "$dir/callgrind.out" 2> /dev/null |
      awk -v bytes="$bytes" '/ [^ ]*:(split_text|decode_line|word_lookup)\(/ {
          n = $1; gsub(",", "", n); match($0, /:(split_text|decode_line|word_lookup)\(/)
          part[substr($0, RSTART + 1, RLENGTH - 2)] += n }
        END { line = "tokenize bench: reading the text:"
              split("split_text decode_line word_lookup", names, " ")
              for (i = 1; i <= 3; i++) { f = names[i]; line = line sprintf(" %s %.1f,", f, part[f] / bytes); all += part[f] }
              printf "%s together %.1f instructions a byte\n", line, all / bytes }'
    rm -f "$dir/callgrind.out"
  fi
  # One line: "()", "Prgm", statements a SIGN b SIGN a ... of 100 signs each
  # (a chain as long as a listing reads back is at most 255), joined by ":"
  # up to n signs in all, "EndPrgm".
  chain() { python3 -c 'import sys; n = int(sys.argv[2]); one = "a" + "".join(sys.argv[1] + "ba"[i % 2] for i in range(100)); print("()\nPrgm\n" + ":".join([one] * (n // 100)) + "\nEndPrgm")' "$1" "$2" > "$dir/chain.txt"; }
  for sign in '<' '+'; do
    chain "$sign" 2500
    b1=$(wc -c < "$dir/chain.txt")
    i1=$(count "$tool" tokenize -f -q -o "$dir/chain.9xp" "$dir/chain.txt")
    chain "$sign" 5000
    b2=$(wc -c < "$dir/chain.txt")
    i2=$(count "$tool" tokenize -f -q -o "$dir/chain.9xp" "$dir/chain.txt")
    echo "tokenize bench: one line of a${sign}b${sign}a...: 2,500 signs $i1 instructions, 5,000 signs $i2, $(ratio $((i2 - i1)) $((b2 - b1))) a byte at the margin"
  done
fi
