#!/usr/bin/env bash
# Runs the WASAPI output's tests (a Windows program, under Wine) against a private PulseAudio server,
# or with none (first argument "none"). When the test writes the file MARROWICK_TEST_KILL_REQUEST,
# the server is killed (a Windows program cannot signal a Linux process) and the file removed.
#   wasapi.sh pulse|none COMMAND...
set -euo pipefail
kind=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d /tmp/marrowick-wasapi.XXXXXX)
watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
  "$root/scripts/sound-server.sh" stop "$dir" || true
  rm -rf "$dir"
}
trap cleanup EXIT
if [ "$kind" = none ]; then
  # A runtime folder with no server in it.
  export XDG_RUNTIME_DIR="$dir" PULSE_SERVER="unix:$dir/no-server" MARROWICK_TEST_NO_SERVER=1
else
  while IFS= read -r line; do export "${line?}"; done < <("$root/scripts/sound-server.sh" start pulse "$dir")
  export MARROWICK_TEST_KILL_REQUEST="$dir/kill-request"
  (
    while [ ! -f "$MARROWICK_TEST_KILL_REQUEST" ]; do sleep 0.02; done
    kill -9 $(cat "$dir/pids")
    rm -f "$MARROWICK_TEST_KILL_REQUEST"
  ) &
  watcher=$!
fi
unset PIPEWIRE_REMOTE MARROWICK_AUDIO
"$@"
