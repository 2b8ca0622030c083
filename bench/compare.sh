#!/usr/bin/env bash
# One protect of a near-maximal program (65,400 data bytes) against cp copying
# the same file: median wall time over interleaved runs, peak memory, and, where
# valgrind is present, the instructions of one run of each (callgrind's counts
# repeat exactly from run to run).
#
# Usage: bench/compare.sh [TOOL] [RUNS] [DIR]
#   TOOL  the program (default build/vell92p)
#   RUNS  interleaved runs of each (default 300)
#   DIR   where the files go (default a new folder under $TMPDIR or /tmp),
#         made when missing; the tool syncs its output to disk before it
#         renames it into place and cp does not, so on a disk-backed DIR that
#         flush is part of the tool's time.  The script's own files are
#         removed at the end, and DIR too when the script made it.
set -euo pipefail
tool=${1:-build/vell92p}
runs=${2:-300}
dir=${3:-}
[ -x "$tool" ] || { echo "compare: no program at $tool" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vell92p-bench.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
elif [ -d "$dir" ]; then
  trap 'rm -f "$dir/big.9xp" "$dir/out.9xp" "$dir/copy.9xp" "$dir/tool.us" "$dir/cp.us"' EXIT
else
  mkdir -p "$dir"
  trap 'rm -rf "$dir"' EXIT
fi

# The program: header, 65,401 data bytes with the end marker first and the
# Prgm command below the top, and the footer (its checksum is left 0: the
# tool warns of it, and writes the right one).
in=$dir/big.9xp
{
  printf '**TI92P*\001\000main\000\000\000\000'
  head -c 40 /dev/zero
  printf '\001\000\122\000\000\000'
  printf 'big\000\000\000\000\000\022\000\000\000\324\377\000\000\245\132\000\000\000\000\377\172'
  printf '\351'
  head -c 65392 /dev/zero | tr '\000' ' '
  printf '\000\350\031\344\345\000\001\000'
  printf '\334\000\000'
} > "$in"

. "$(dirname "$0")/paired.sh"
run_tool() { "$tool" "$in" /O "$dir/out.9xp" >/dev/null; }
run_cp() { cp "$in" "$dir/copy.9xp"; }
paired "$runs" vell92p cp "$dir"

if [ -x /usr/bin/time ]; then
  peak() { for ((i = 0; i < 5; i++)); do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | median; }
  tool_kb=$(peak "$tool" "$in" /O "$dir/out.9xp")
  cp_kb=$(peak cp "$in" "$dir/copy.9xp")
  echo "peak memory: vell92p ${tool_kb} KB, cp ${cp_kb} KB, ratio $(ratio "$tool_kb" "$cp_kb")"
fi

if command -v valgrind >/dev/null; then
  instr() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'; }
  tool_ir=$(instr "$tool" "$in" /O "$dir/out.9xp")
  cp_ir=$(instr cp "$in" "$dir/copy.9xp")
  echo "instructions: vell92p ${tool_ir}, cp ${cp_ir}, ratio $(ratio "$tool_ir" "$cp_ir")"
fi
