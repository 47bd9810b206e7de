#!/usr/bin/env bash
# Peak memory (maximum resident set, from /usr/bin/time -v) of zkplay
# --info, --render (10 s of song) and --convert on crafted modules, against
# the bound of 32 times the file's size plus 64 MB.
#   bench/memory/measure.sh [build dir] [work dir]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/rel}
work=${2:-$(mktemp -d)}
zkplay=$build/bin/zkplay
python3 "$here/craft.py" "$work/in" >/dev/null
peak() { # prints "KB exit-code"
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"
  local rc=$?
  echo "$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt") $rc"
}
printf '%-22s %10s %10s %16s %16s %16s\n' file "size KB" "bound KB" "--info KB(rc)" "--render KB(rc)" "--convert KB(rc)"
for f in "$work"/in/*; do
  size=$(( $(stat -c %s "$f") / 1024 ))
  bound=$(( size * 32 + 65536 ))
  read -r i irc < <(peak "$zkplay" --info "$f")
  read -r r rrc < <(peak "$zkplay" --quiet --force --seconds 10 --render "$work/out.wav" "$f")
  read -r c crc < <(peak "$zkplay" --quiet --force --convert "$work/out.zkm" "$f")
  printf '%-22s %10s %10s %16s %16s %16s\n' "$(basename "$f")" "$size" "$bound" "$i($irc)" "$r($rrc)" "$c($crc)"
done
rm -f "$work/out.wav" "$work/out.zkm"
