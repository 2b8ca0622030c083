#!/usr/bin/env bash
# Peak memory of info --json (and of a protect run) on a group of 65,535
# variables (about 2 MB: strings, and a program every 64th), for one file and
# for eight: memory goes with the largest file, not with the run.
#
# Usage: bench/info-memory.sh [TOOL] [DIR]
set -euo pipefail
tool=${1:-build/vell92p}
dir=${2:-}
[ -x "$tool" ] || { echo "info-memory: no program at $tool" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "info-memory: needs /usr/bin/time (Debian: time)" >&2; exit 2; }
if [ -z "$dir" ]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/vell92p-mem.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
else
  mkdir -p "$dir"
  trap 'rm -f "$dir"/big*.89g "$dir/out.89g"' EXIT
fi
# The group, in the general layout (perl is in every Debian system).
perl -e '
  my $n = 65535;
  my @data;
  for my $i (0 .. $n - 1) {
    push @data, $i % 64 ? "\x00hi\x00\x2D" :
      "\xE9\x0F\xE4\x00\xE8\xE5hi\x00\x2D\xE4\x00\xE8\x19\xE4\xE5\x00\x01\x00\xDC";
  }
  my $t = 0x3C + 16 * $n;
  my ($table, $blocks, $at) = ("", "", $t + 6);
  for my $i (0 .. $n - 1) {
    my $d = $data[$i];
    my $type = $i % 64 ? 0x0C : 0x12;
    $table .= pack("V a8 C C v", $at, sprintf("v%d", $i), $type, 0, 0);
    my $sum = (length($d) >> 8) + (length($d) & 0xFF);
    $sum += $_ for unpack("C*", $d);
    my $b = "\0\0\0\0" . pack("n", length $d) . $d . pack("v", $sum & 0xFFFF);
    $blocks .= $b;
    $at += length $b;
  }
  print "**TI89**\x01\x00main\0\0\0\0", "\0" x 40, pack("v", $n), $table, pack("V", $at), "\xA5\x5A", $blocks;
' > "$dir/big1.89g"
for i in 2 3 4 5 6 7 8; do cp "$dir/big1.89g" "$dir/big$i.89g"; done
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
echo "group: $(stat -c %s "$dir/big1.89g") bytes, 65535 variables"
echo "info --json, one file:    $(peak "$tool" info --json "$dir/big1.89g") KB peak"
echo "info --json, eight files: $(peak "$tool" info --json "$dir"/big?.89g) KB peak"
echo "info (text), eight files: $(peak "$tool" info "$dir"/big?.89g) KB peak"
echo "protect, one file:        $(peak "$tool" protect -f --default-passcode -q -o "$dir/out.89g" "$dir/big1.89g") KB peak"
