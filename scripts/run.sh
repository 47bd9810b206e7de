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

# The build's progress on one line (ninja counts its steps as [done/total]);
# everything it says goes to the log.
progress() {
  local line shown=""
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      local step="${BASH_REMATCH[1]}/${BASH_REMATCH[2]}"
      if [ -t 1 ]; then
        printf '\rBuilding ZK Tracker: %s' "$step"
      elif [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]; then
        echo "Building ZK Tracker: $step"
      fi
      shown=1
    fi
  done
  if [ -n "$shown" ] && [ -t 1 ]; then echo; fi
  return 0
}
echo "Building ZK Tracker (the log is build/app.log)..."
if ! { cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_TESTS=OFF &&
       cmake --build build/app -j "$(nproc)"; } 2>&1 | tee build/app.log | progress; then
  tail -n 40 build/app.log
  echo "The build failed; its log is in build/app.log." >&2
  exit 1
fi

# No sound card (nor a sound server): the tracker plays silently instead of
# letting the audio libraries complain about the missing device.
sound_available() {
  compgen -G "/dev/snd/pcm*" > /dev/null && return 0
  [ -n "${PULSE_SERVER:-}" ] && return 0
  local run="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}"
  [ -S "$run/pulse/native" ] || [ -S "$run/pipewire-0" ]
}
if [ -z "${ZK_AUDIO:-}" ] && ! sound_available; then
  export ZK_AUDIO=null
  echo "No sound card here: the tracker plays without sound."
fi
if [ -z "${ZK_VIDEO:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here, so the tracker runs unseen (Ctrl+C ends it): run this from a desktop or over 'ssh -X', or take screenshots with a ZK_SCRIPT (see README.md)."
fi
cd "$here"
exec "$root/build/app/bin/zktrack" "$@"
