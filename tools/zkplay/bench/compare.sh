#!/usr/bin/env bash
# zkplay against xmp on the same 10-track XM, whole processes side by side:
# --info, and a whole-song render to a 44.1 kHz 16-bit stereo WAV (xmp with
# nearest interpolation, as zkplay's mixer). The renders of the two take
# turns, so that a change in the machine's load falls on both. Prints the
# median of RUNS runs.
#   tools/zkplay/bench/compare.sh [build dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build/dev}
runs=${2:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xm=$work/bench.xm
python3 "$here/make-xm.py" "$xm"
echo "module: $(stat -c %s "$xm") bytes, $("$build/bin/zkplay" --info "$xm" | grep '^playing time')"

# Wall time of a command in microseconds.
micros() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 ))
}
# The median of the numbers on standard input, in milliseconds.
median() {
  sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
}

info=()
zk=()
xmp_times=()
have_xmp=$(command -v xmp >/dev/null && echo yes || echo no)
for ((i = 0; i < runs; i++)); do
  info+=("$(micros "$build/bin/zkplay" --info "$xm")")
  zk+=("$(micros "$build/bin/zkplay" --render "$work/zk.wav" --force "$xm")")
  if [ "$have_xmp" = yes ]; then
    xmp_times+=("$(micros xmp -q -i nearest -o "$work/xmp.wav" "$xm")")
  fi
done
echo "zkplay --info: $(printf '%s\n' "${info[@]}" | median) ms"
zk_ms=$(printf '%s\n' "${zk[@]}" | median)
echo "zkplay --render: $zk_ms ms"
if [ "$have_xmp" = yes ]; then
  xmp_ms=$(printf '%s\n' "${xmp_times[@]}" | median)
  echo "xmp -i nearest -o: $xmp_ms ms"
  awk -v a="$xmp_ms" -v b="$zk_ms" 'BEGIN { printf "zkplay renders %.1fx as fast as xmp\n", a / b }'
fi
