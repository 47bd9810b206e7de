#!/usr/bin/env bash
# Whether rendering in parts pays: zkplay's default render of a whole song
# against one render in one process (--jobs 1), whole processes side by side,
# taking turns, on songs of 4, 10 and 32 tracks (half an hour each). Prints
# the median wall time and CPU time (user + sys, /usr/bin/time) of RUNS runs
# and their ratios; the default is to cost at most 1.2x the CPU of --jobs 1
# and never to take longer.
#   tools/zkplay/bench/parts.sh [build dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build/rel}
runs=${2:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "wall cpu" of a command, in seconds.
measure() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
median() {
  sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { print $1 }'
}

printf '%-7s %-9s %9s %9s %9s %9s %7s %7s\n' tracks length "1 wall" "1 cpu" "wall" "cpu" "wall x" "cpu x"
for tracks in 4 10 32; do
  xm=$work/song$tracks.xm
  python3 "$here/make-xm.py" "$xm" "$tracks" 240
  length=$("$build/bin/zkplay" --info "$xm" | sed -n 's/^playing time: //p')
  : >"$work/one" && : >"$work/default"
  for ((i = 0; i < runs; i++)); do
    measure "$build/bin/zkplay" --render "$work/out.wav" --force --jobs 1 "$xm" >>"$work/one"
    measure "$build/bin/zkplay" --render "$work/out.wav" --force "$xm" >>"$work/default"
  done
  w1=$(cut -d' ' -f1 "$work/one" | median)
  c1=$(cut -d' ' -f2 "$work/one" | median)
  w=$(cut -d' ' -f1 "$work/default" | median)
  c=$(cut -d' ' -f2 "$work/default" | median)
  awk -v t="$tracks" -v l="$length" -v w1="$w1" -v c1="$c1" -v w="$w" -v c="$c" \
    'BEGIN { printf "%-7s %-9s %9.2f %9.2f %9.2f %9.2f %7.2f %7.2f\n", t, l, w1, c1, w, c, w / w1, c / c1 }'
done
