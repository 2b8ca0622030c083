#!/usr/bin/env bash
# One run that protects N small programs into a new folder (-d), against cp
# of the same files into a new folder (cp in/*.9xp copy/): median wall time
# over interleaved runs, and peak memory of the tool for N files and for a
# tenth of them (it must not grow with N).
#
# Usage: bench/many.sh [TOOL] [N] [RUNS] [DIR]
#   TOOL  the program (default build/vell92p)
#   N     programs in the folder (default 10000)
#   RUNS  interleaved runs of each (default 5)
#   DIR   where the folders go (default a new folder under $TMPDIR or /tmp,
#         removed at the end)
set -euo pipefail
tool=${1:-build/vell92p}
n=${2:-10000}
runs=${3:-5}
dir=${4:-}
[ -x "$tool" ] || { echo "many: no program at $tool" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vell92p-many.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
else
  mkdir -p "$dir"
  trap 'rm -rf "$dir/in" "$dir/out" "$dir/copy" "$dir/small"' EXIT
fi
mkdir -p "$dir/in" "$dir/small"
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
# The project's example program, under N names.
example=$(cd "$(dirname "$0")/.." && pwd)/examples/hello.9xp
for ((i = 0; i < n; i++)); do cp "$example" "$dir/in/p$i.9xp"; done
for ((i = 0; i < n / 10; i++)); do cp "$example" "$dir/small/p$i.9xp"; done

. "$(dirname "$0")/paired.sh"
cd "$dir"
before_each() { rm -rf out copy; mkdir out copy; }
run_tool() { "$tool" protect -q --default-passcode -d out in/*.9xp; }
run_cp() { cp in/*.9xp copy/; }
echo -n "$n files, "
paired "$runs" vell92p "cp" .
[ "$(ls out | wc -l)" = "$n" ] || { echo "many: $(ls out | wc -l) files protected, not $n" >&2; exit 1; }
if [ -x /usr/bin/time ]; then
  peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
  rm -rf out copy; mkdir out copy
  tool_kb=$(peak "$tool" protect -q --default-passcode -d out in/*.9xp)
  rm -rf out; mkdir out
  small_kb=$(peak "$tool" protect -q --default-passcode -d out small/*.9xp)
  cp_kb=$(peak cp in/*.9xp copy/)
  echo "peak memory: vell92p ${tool_kb} KB for $n files, ${small_kb} KB for $((n / 10)); cp ${cp_kb} KB; ratio to cp $(ratio "$tool_kb" "$cp_kb")"
fi
rm -f tool.us cp.us
