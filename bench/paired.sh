# Sourced by the benchmark scripts: the median of numbers on standard input,
# a clock in microseconds, a ratio, and interleaved timed runs of two
# commands (the caller's functions run_tool and run_cp, with an optional
# before_each), A B A B ..., printing one line of medians and their ratio.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { local t=$EPOCHREALTIME; echo "${t/[.,]/}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# paired RUNS LABEL_TOOL LABEL_CP SCRATCH_DIR
paired() {
  local runs=$1 a=$2 b=$3 d=$4 i t0 t1 t2
  : > "$d/tool.us"
  : > "$d/cp.us"
  for ((i = 0; i < runs; i++)); do
    if declare -F before_each >/dev/null; then before_each; fi
    t0=$(now)
    run_tool
    t1=$(now)
    run_cp
    t2=$(now)
    echo $((t1 - t0)) >> "$d/tool.us"
    echo $((t2 - t1)) >> "$d/cp.us"
  done
  tool_us=$(median < "$d/tool.us")
  cp_us=$(median < "$d/cp.us")
  rm -f "$d/tool.us" "$d/cp.us"
  echo "wall time, median of $runs: $a ${tool_us} us, $b ${cp_us} us, ratio $(ratio "$tool_us" "$cp_us")"
}
