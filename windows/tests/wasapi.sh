#!/usr/bin/env bash
# Runs the WASAPI output's tests (a Windows program, under Wine) against a private PulseAudio server,
# or with none (first argument "none"). When the test writes the file MARROWICK_TEST_KILL_REQUEST,
# the server is killed (a Windows program cannot signal a Linux process) and the file removed.
#   wasapi.sh pulse|none COMMAND...
set -euo pipefail
kind=$1
shift
. "$(dirname "$0")/../../scripts/lib.sh"
dir=$(mktemp -d /tmp/marrowick-wasapi.XXXXXX)
watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
  stop_sound_server "$dir" || true
  rm -rf "$dir"
}
trap cleanup EXIT
if [ "$kind" = none ]; then
  # A runtime folder with no server in it.
  export XDG_RUNTIME_DIR="$dir" PULSE_SERVER="unix:$dir/no-server" MARROWICK_TEST_NO_SERVER=1
else
  start_sound_server pulse "$dir"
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
