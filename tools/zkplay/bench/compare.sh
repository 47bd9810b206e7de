#!/usr/bin/env bash
# zkplay against xmp on the same 10-track XM, whole processes side by side:
# --info, and a whole-song render to a 44.1 kHz 16-bit stereo WAV (xmp with
# nearest interpolation, as zkplay's mixer). Prints the median of RUNS runs.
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

# Median wall time of a command in milliseconds.
median() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
}

info=$(median "$build/bin/zkplay" --info "$xm")
echo "zkplay --info: $info ms"
zk=$(median "$build/bin/zkplay" --render "$work/zk.wav" --force "$xm")
echo "zkplay --render: $zk ms"
if command -v xmp >/dev/null; then
  xm_ms=$(median xmp -q -i nearest -o "$work/xmp.wav" "$xm")
  echo "xmp -i nearest -o: $xm_ms ms"
  awk -v a="$xm_ms" -v b="$zk" 'BEGIN { printf "zkplay renders %.1fx as fast as xmp\n", a / b }'
fi
