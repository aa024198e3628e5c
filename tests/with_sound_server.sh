#!/usr/bin/env bash
# Runs a command against a private sound server started for it (scripts/sound-server.sh) and stops
# the server afterwards, whatever the command did. The command gets the server's environment and
# MARROWICK_TEST_SERVER_PIDS, the server's process ids, for tests that kill it.
#   tests/with_sound_server.sh pulse|pipewire COMMAND...
set -euo pipefail
kind=$1
shift
. "$(dirname "$0")/../scripts/lib.sh"
dir=$(mktemp -d /tmp/marrowick-sound.XXXXXX)
cleanup() {
  stop_sound_server "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
start_sound_server "$kind" "$dir"
[ -n "${XDG_RUNTIME_DIR:-}" ] && [ "$XDG_RUNTIME_DIR" = "$dir" ] || { echo "with_sound_server.sh: no server" >&2; exit 1; }
MARROWICK_TEST_SERVER_PIDS=$(cat "$dir/pids")
export MARROWICK_TEST_SERVER_PIDS
"$@"
