#!/usr/bin/env bash
# The real program on a private sound server (run through tests/with_sound_server.sh, on a virtual
# display of its own): it plays for a few seconds, Escape ends it with status 0, and it prints
# nothing. With "kill", the server is killed (by its process ids) in the middle: the show goes on,
# and standard error holds exactly one line, saying that the sound went away. With "from S", it is
# started with --from S: its picture moves (screen_motion), the server's monitor, recorded from before
# the start, carries the music from S on (recorded_music_at), and Escape ends it as before.
# TOOLS is the folder with those two test programs (build/tests).
#   tests/with_sound_server.sh pulse|pipewire tests/on_own_display.sh \
#     tests/show_on_sound_server.sh PROGRAM OUTPUT [kill | from S TOOLS]
set -uo pipefail
program=$1
output=$2
mode=${3:-}
from=${4:-}
tools=${5:-}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp) err=$(mktemp)
# Under the sanitizers: no leak check at exit, which the GL driver's unloading defeats.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
recorder=
trap '[ -z "$recorder" ] || kill "$recorder" 2>/dev/null; rm -f "$out" "$err" "$out.raw"' EXIT

arguments=()
if [ "$mode" = from ]; then
  arguments=(--from "$from")
  # The null sink's monitor, recorded from before the start: the program starts once the recording
  # has begun. In small fragments: PipeWire's server otherwise hands parecord nothing before it stops.
  parecord --latency-msec=20 -d @DEFAULT_MONITOR@ --raw --format=float32le --rate=48000 --channels=2 "$out.raw" &
  recorder=$!
  for _ in $(seq 100); do [ -s "$out.raw" ] && break; sleep 0.05; done
  [ -s "$out.raw" ] || { echo "FAIL: parecord recorded nothing of the monitor"; exit 1; }
fi
"$program" "${arguments[@]}" >"$out" 2>"$err" &
show=$!
# One xdotool that waits on one connection (--sync): an X server resets when its last client leaves,
# and a program that connects during the reset cannot open the display, so a search that connected
# and left again and again could make the show fail to start.
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Marrowick$' 2>/dev/null | head -1)
if [ -z "$window" ]; then
  echo "FAIL: no Marrowick window"
  if kill -0 "$show" 2>/dev/null; then kill "$show"; else wait "$show"; echo "the show ended with status $?"; fi
  echo "standard output:"; cat "$out"; echo "standard error:"; cat "$err"
  exit 1
fi
fail=0
if [ "$mode" = from ]; then
  # The picture begins to move, and moves over a second: the music has started from S.
  "$tools/screen_motion" 1 || { echo "FAIL: from $from s, the picture does not move"; fail=1; }
  sleep 1.5
  kill "$recorder"
  wait "$recorder" 2>/dev/null
  recorder=
  "$tools/recorded_music_at" "$out.raw" "$root/data/whathappened.mp3" "$from" || fail=1
else
  sleep 3
fi
if [ "$mode" = kill ]; then
  # shellcheck disable=SC2086
  kill -9 $MARROWICK_TEST_SERVER_PIDS
  sleep 3
  kill -0 "$show" 2>/dev/null || { echo "FAIL: the show ended when the server was killed"; cat "$err"; exit 1; }
fi
xdotool windowfocus "$window" 2>/dev/null
xdotool key Escape
pressed=$(date +%s.%N)
status=0
for _ in $(seq 50); do
  kill -0 "$show" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$show" 2>/dev/null; then
  echo "FAIL: the show did not end within 5 s of Escape"
  kill -9 "$show"
  exit 1
fi
wait "$show"
status=$?
echo "status $status $(awk -v p="$pressed" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - p }') s after Escape;" \
  "standard output: $(wc -c <"$out") bytes; standard error:"
cat "$err"
[ "$status" -eq 0 ] || { echo "FAIL: status $status"; fail=1; }
[ ! -s "$out" ] || { echo "FAIL: it printed:"; cat "$out"; fail=1; }
if [ "$mode" = kill ]; then
  [ "$(wc -l <"$err")" -eq 1 ] && grep -q "^marrowick: the sound output ($output) went away (" "$err" ||
    { echo "FAIL: standard error must hold the one line about the sound going away"; fail=1; }
else
  [ ! -s "$err" ] || { echo "FAIL: something on standard error"; fail=1; }
fi
exit $fail
