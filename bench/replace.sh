#!/usr/bin/env bash
# One run that replaces N small programs that exist already (-f -d over a
# folder that holds them), against cp of the same files over files that
# exist: median wall time over interleaved runs.  The folder decides what is
# measured: in memory (/dev/shm) the work of the run, on a disk the flushes
# too, which cp does not make.
#
# Usage: bench/replace.sh [TOOL] [N] [RUNS] [DIR]
#   TOOL  the program (default build/vell92p)
#   N     programs (default 1000)
#   RUNS  interleaved runs of each (default 5)
#   DIR   where the folders go (default a new folder under $TMPDIR or /tmp,
#         removed at the end)
set -euo pipefail
tool=${1:-build/vell92p}
n=${2:-1000}
runs=${3:-5}
dir=${4:-}
[ -x "$tool" ] || { echo "replace: no program at $tool" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vell92p-replace.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
else
  mkdir -p "$dir"
  trap 'rm -rf "$dir/in" "$dir/out" "$dir/copy"' EXIT
fi
mkdir -p "$dir/in" "$dir/out" "$dir/copy"
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
example=$(cd "$(dirname "$0")/.." && pwd)/examples/hello.9xp
for ((i = 0; i < n; i++)); do cp "$example" "$dir/in/p$i.9xp"; done
cp "$dir"/in/*.9xp "$dir/out/"
cp "$dir"/in/*.9xp "$dir/copy/"

. "$(dirname "$0")/paired.sh"
cd "$dir"
run_tool() { "$tool" protect -f -q --default-passcode -d out in/*.9xp; }
run_cp() { cp in/*.9xp copy/; }
echo -n "$n files replaced, "
paired "$runs" vell92p "cp" .
[ "$(ls out | wc -l)" = "$n" ] || { echo "replace: $(ls out | wc -l) files in out, not $n" >&2; exit 1; }
cmp -s "$example" out/p0.9xp && { echo "replace: out/p0.9xp was not replaced" >&2; exit 1; }
rm -f tool.us cp.us
