#!/usr/bin/env bash
# Whole-song renders of zkplay's mixer by interpolation against the players
# a listener compares with: xmp with its default spline, openmpt123 with its
# default 8-tap filter. Same songs (the 10-track benchmark XM and the demo
# song saved as XM), 44.1 kHz 16-bit stereo WAV, zkplay with --jobs 1; the
# CPU time (user + system) of each whole process, as the OS counts it. The
# runs take turns, so that a change in the machine's load falls on all.
# Prints the median of RUNS runs.
#   bench/interpolation-compare.sh [build dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/rel}
runs=${2:-7}
zk=$build/bin/zkplay
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/../tools/zkplay/bench/make-xm.py" "$work/bench.xm"
"$zk" --quiet --convert "$work/demo.xm" "$here/../data/demo.zkm" 2>/dev/null

# CPU seconds of a command, all its threads, user and system: perf's task
# clock where perf runs (to the microsecond), else the kernel's count that
# /usr/bin/time prints (to 10 ms).
if perf stat -x, -e task-clock true >/dev/null 2>&1; then
  cpu() {
    perf stat -x, -e task-clock -o "$work/time" "$@" >/dev/null 2>&1
    awk -F, '/task-clock/ { printf "%.4f\n", $1 / 1000 }' "$work/time"
  }
else
  cpu() {
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
  }
fi
median() {
  sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { print $1 }'
}

players=(nearest linear cubic sinc xmp openmpt123)
run() {
  local song=$1 who=$2
  case $who in
  xmp) cpu xmp -q -f 44100 -o "$work/out.wav" "$song" ;;
  openmpt123) cpu openmpt123 --batch --quiet --force --no-float --samplerate 44100 -o "$work/out.wav" "$song" ;;
  *) cpu "$zk" --quiet --force --jobs 1 --rate 44100 --interp "$who" --render "$work/out.wav" "$song" ;;
  esac
}

for song in "$work/bench.xm" "$work/demo.xm"; do
  echo "$(basename "$song"): $("$zk" --info "$song" | grep '^playing time')"
  declare -A times=()
  for ((i = 0; i < runs; i++)); do
    for who in "${players[@]}"; do
      times[$who]+="$(run "$song" "$who") "
    done
  done
  declare -A med=()
  for who in "${players[@]}"; do
    med[$who]=$(printf '%s\n' ${times[$who]} | median)
    printf '  %-12s %s s\n' "$who" "${med[$who]}"
  done
  awk -v c="${med[cubic]}" -v s="${med[sinc]}" -v x="${med[xmp]}" -v o="${med[openmpt123]}" 'BEGIN {
    printf "  cubic is %.2fx as fast as xmp (spline), sinc %.2fx as fast as openmpt123 (8 taps)\n", x / c, o / s }'
  unset times med
done
