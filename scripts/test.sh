#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build with warnings as
# errors, and a build under AddressSanitizer + UndefinedBehaviorSanitizer.
# Each build runs every test in a process of its own (ctest), then every test
# binary whole, in one process, in a shuffled order, so that no test leans on
# what another left behind. The sanitizer build also runs each fuzz target
# for a few seconds on its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ZK_VIDEO=headless ZK_AUDIO=null SDL_AUDIODRIVER=dummy
# The orders every binary is also run in; ZK_TEST_SEEDS="5 6 7" tries others.
seeds=${ZK_TEST_SEEDS:-"1 2"}
# Seconds each fuzz target runs (ZK_FUZZ_SECONDS=600 for a long run by hand).
fuzz_seconds=${ZK_FUZZ_SECONDS:-5}

# Runs the commands of standard input (one a line) $jobs at a time, each with
# its output to a log of its own; prints the logs of those that failed.
run_parallel() {
  local logs=$1 failed=0 n=0 line
  mkdir -p "$logs"
  rm -f "$logs"/*.log
  local -a pids=() names=()
  while IFS= read -r line; do
    local log="$logs/$n.log"
    (echo "\$ $line"; bash -c "$line") > "$log" 2>&1 &
    pids+=($!)
    names+=("$log")
    n=$((n + 1))
    if [ ${#pids[@]} -ge "$jobs" ]; then
      wait "${pids[0]}" || { failed=1; cat "${names[0]}"; }
      pids=("${pids[@]:1}")
      names=("${names[@]:1}")
    fi
  done
  local i
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { failed=1; cat "${names[$i]}"; }
  done
  return $failed
}

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DZK_WERROR=ON -DZK_TESTS=ON "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error --timeout 300)
  echo "-- each test binary whole, shuffled (seeds $seeds)"
  local abs bin seed
  abs=$(cd "$dir" && pwd)
  for bin in "$abs"/test_*; do
    [ -x "$bin" ] && [ -f "$bin" ] || continue
    for seed in $seeds; do
      # A temporary folder for each run: runs of one binary go on side by side.
      local tmp="$abs/whole-tmp/${bin##*/}-$seed"
      rm -rf "$tmp" && mkdir -p "$tmp"
      echo "cd '$abs' && TMPDIR='$tmp' TEST_TMPDIR='$tmp' ZK_BINARY_DIR='$abs' '$bin' --gtest_shuffle --gtest_random_seed=$seed --gtest_brief=1"
    done
  done | run_parallel "$abs/whole-logs"
  echo "-- every test binary passed whole and shuffled"
}

# The seed folders of a fuzz target: its reader's corpus, every corpus for
# the targets that play what they load, else its own seeds; what a target
# found is kept there, so each run starts by running the findings again.
fuzz_seeds() {
  case $1 in
    play|playgus) ls -d "$PWD"/tests/formats/corpus/*/ ;;
    *) [ -d "$PWD/tests/formats/corpus/$1" ] && echo "$PWD/tests/formats/corpus/$1"
       [ -d "$PWD/fuzz/seeds/$1" ] && echo "$PWD/fuzz/seeds/$1" ;;
  esac
  return 0
}

run_fuzz() {
  local dir=$1 abs target name work seeds secs
  abs=$(cd "$dir" && pwd)
  [ -d "$abs/fuzz" ] || return 0
  echo "-- each fuzz target for ${fuzz_seconds} s on its seeds (ZK_FUZZ_SECONDS)"
  for target in "$abs"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=${target##*/fuzz_}
    # Those that play what they load take longer over each input.
    secs=$fuzz_seconds
    case $name in play|playgus) secs=$((fuzz_seconds * 3)) ;; esac
    # A fresh folder each run, and a fixed seed: what one run finds, the
    # next finds again.
    work="$abs/fuzz-work/$name"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/tmp"
    seeds=$(fuzz_seeds "$name" | sed "s/.*/'&'/" | tr '\n' ' ')
    echo "cd '$work' && TMPDIR='$work/tmp' '$target' -seed=${ZK_FUZZ_SEED:-1} -max_total_time=$secs -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 corpus $seeds"
  done | run_parallel "$abs/fuzz-logs"
  echo "-- every fuzz target ran clean"
}

# The platform boundary: code above pc/ sees the machine only through the
# program's headers (the platform calls, DOS, DPMI, DOS names, the WAV header
# and the small type headers), never a device header or the machine itself.
# A new header of plain types or pure functions goes on the list below.
check_platform_boundary() {
  local allowed='pc/(Platform|Dos|DosNames|Dpmi|Types|Registers|WavHeader)\.h'
  local found
  found=$( { grep -rnE --include='*.cpp' --include='*.h' '#include "pc/' gfx gui sound tracker |
               grep -vE "#include \"$allowed\"" || true
             grep -rnE --include='*.cpp' --include='*.h' 'pc::Machine\b|Machine::current\(|pc::machine\(' gfx gui sound tracker || true
           } | sort -u)
  if [ -n "$found" ]; then
    echo "Code above pc/ reaches past pc/Platform.h (use the platform calls):" >&2
    echo "$found" >&2
    exit 1
  fi
  echo "-- the platform boundary holds"
}
check_platform_boundary

# Tests of the code above pc/ hold their machine through host::PlainPc or
# HeadlessPc, so a change to pc/Machine.h rebuilds only the tests of pc/, of
# its cards and of host/.
check_test_fixtures() {
  local found
  found=$( { grep -rlE --include='*.cpp' --include='*.h' '#include "pc/Machine\.h"' tests || true; } |
             { grep -vE '^tests/(pc/|devices/(GusCard|SbCard|Mpu401)Test\.cpp$|gfx/Host[A-Za-z]*Test\.cpp$)' || true; })
  if [ -n "$found" ]; then
    echo "Tests above pc/ include pc/Machine.h (hold the machine through host::PlainPc):" >&2
    echo "$found" >&2
    exit 1
  fi
  echo "-- tests above pc/ hold their machine through host/"
}
check_test_fixtures
# tracker/frame/ is the top of the application: it includes every family,
# and nothing else in tracker/ includes a frame/ header. The services the
# windows call lie below them, in tracker/common/.
check_tracker_frame_on_top() {
  local found
  found=$(grep -rnE --include='*.cpp' --include='*.h' '^\s*#\s*include\s*["<]([^">]*/)?frame/' tracker |
            grep -v '^tracker/frame/' | sort -u || true)
  if [ -n "$found" ]; then
    echo "Files outside tracker/frame/ include a frame/ header (move what they need below):" >&2
    echo "$found" >&2
    exit 1
  fi
  echo "-- nothing in tracker/ reaches up into frame/"
}
check_tracker_frame_on_top
# tracker/'s process-wide state lives in AppState and the records it owns, so
# that AppState::reset() resets all of it: no other writable variable at file
# scope or static in a function (const and constexpr tables are fine).
check_tracker_state() {
  local found
  # The same rule as sound/'s (scripts/writable-globals.pl), with AppState's
  # one instance its only allowed variable.
  found=$( { find tracker -name '*.cpp' -o -name '*.h' | sort | xargs perl scripts/writable-globals.pl || true; } |
            { grep -vE '^tracker/common/AppState\.cpp:[0-9]+:\s*static AppState state;$' || true; })
  if [ -n "$found" ]; then
    echo "Writable file-scope state in tracker/ outside AppState's records:" >&2
    echo "$found" >&2
    exit 1
  fi
  echo "-- tracker/'s state is in AppState"
}
check_tracker_state

# The sound library keeps each subsystem's state in one record (an instance
# named g, reset by resetSoundLibrary()): no other writable variable of file
# scope in sound/.
check_sound_state() {
  local found
  found=$(find sound -name '*.cpp' -o -name '*.h' | sort | xargs perl scripts/writable-globals.pl) || {
    echo "Writable state in sound/ outside the subsystems' records (put it in the record):" >&2
    echo "$found" >&2
    exit 1
  }
  echo "-- sound/ keeps its state in records"
}
check_sound_state
# The tree follows the committed .clang-format, as Debian 12's clang-format
# (version 14) reads it; `clang-format-14 -i FILE` puts a file right.
check_formatting() {
  local files bad
  files=$( { git ls-files '*.cpp' '*.h' 2>/dev/null ||
             find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print; } )
  bad=$(echo "$files" | xargs clang-format-14 --dry-run 2>&1 | grep -oE '^[^:]+\.(cpp|h):' | sort -u | tr -d ':' || true)
  if [ -n "$bad" ]; then
    echo "These files differ from .clang-format (clang-format-14 -i FILE):" >&2
    echo "$bad" >&2
    exit 1
  fi
  echo "-- the tree follows .clang-format"
}
check_formatting

mkdir -p build
echo "== release build =="
run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build =="
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DZK_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZK_FUZZ=ON -DZK_BENCH=OFF
run_fuzz build/asan
