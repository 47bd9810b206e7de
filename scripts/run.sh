#!/usr/bin/env bash
# Builds ZK Tracker and starts it. Arguments go to the program (a module to load,
# device options such as /S1).
set -euo pipefail
# Module paths on the command line are the caller's: the tracker starts in the
# caller's directory.
here=$PWD
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/deps.sh
mkdir -p build
if ! { cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_TESTS=OFF &&
       cmake --build build/app -j "$(nproc)"; } > build/app.log 2>&1; then
  cat build/app.log
  echo "The build failed; its log is in build/app.log." >&2
  exit 1
fi
cd "$here"
exec "$root/build/app/bin/zktrack" "$@"
