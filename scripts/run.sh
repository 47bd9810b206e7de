#!/usr/bin/env bash
# Builds ZK Tracker and starts it. Arguments go to the program (a module to load,
# device options such as /S1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_TESTS=OFF > /dev/null
cmake --build build/release -j "$(nproc)" > /dev/null
exec build/release/bin/zktrack "$@"
