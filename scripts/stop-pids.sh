#!/usr/bin/env bash
# Stops the processes that a private server's start kept in DIR/pids (scripts/sound-server.sh,
# scripts/private-rtkit.sh): TERM, then KILL to those still there after 5 s. Only those ids.
#   scripts/stop-pids.sh DIR
set -euo pipefail
dir=$(realpath -m "${1:?a folder}")
[ -f "$dir/pids" ] || exit 0
pids=$(cat "$dir/pids")
# shellcheck disable=SC2086
kill $pids 2>/dev/null || true
for _ in $(seq 50); do
  alive=0
  for pid in $pids; do kill -0 "$pid" 2>/dev/null && alive=1; done
  [ $alive = 0 ] && break
  sleep 0.1
done
# shellcheck disable=SC2086
[ $alive = 0 ] || kill -9 $pids 2>/dev/null || true
rm -f "$dir/pids"
