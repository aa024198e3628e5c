#!/usr/bin/env bash
# The real program on a private sound server (run through tests/with_sound_server.sh, on a virtual
# display of its own): it plays for a few seconds, Escape ends it with status 0, and it prints
# nothing. With "kill", the server is killed (by its process ids) in the middle: the show goes on,
# and standard error holds exactly one line, saying that the sound went away. With "from S", it is
# started with --from S: its picture moves (screen_motion), the server's monitor carries the music from
# S on, as long after S as the show has been drawing (recorded_music_at), and Escape ends it as before.
# TOOLS is the folder with those two test programs (build/tests).
#   tests/with_sound_server.sh pulse|pipewire xvfb-run -a -s "-screen 0 1280x720x24" \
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
trap 'rm -f "$out" "$err" "$out.motion" "$out.raw"' EXIT

arguments=()
[ "$mode" = from ] && arguments=(--from "$from")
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
  # The picture moves over a second, from its first picture on, when the music has started from S.
  "$tools/screen_motion" 1 >"$out.motion"
  moved=$?
  cat "$out.motion"
  [ "$moved" -eq 0 ] || { echo "FAIL: from $from s, the picture does not move"; fail=1; }
  began=$(sed -n 's/^began to move at \([0-9.]*\) s.*/\1/p' "$out.motion")
  # Two seconds of the null sink's monitor (in small fragments: PipeWire's server otherwise hands
  # parecord nothing before it is stopped): the music, as far past S as it has played since the
  # picture began to move.
  recording_began=$(date +%s.%N)
  timeout 2 parecord --latency-msec=20 -d @DEFAULT_MONITOR@ --raw --format=float32le --rate=48000 --channels=2 \
    "$out.raw"
  if [ -n "$began" ]; then
    expected=$(awk -v s="$from" -v r="$recording_began" -v b="$began" 'BEGIN { printf "%.3f", s + r - b }')
    echo "from $from s: the recording began $(awk -v r="$recording_began" -v b="$began" 'BEGIN { printf "%.2f", r - b }')" \
      "s after the picture began to move: expected at $expected s of music"
    "$tools/recorded_music_at" "$out.raw" "$root/data/whathappened.mp3" \
      "$(awk -v e="$expected" 'BEGIN { print e - 0.5 }')" "$(awk -v e="$expected" 'BEGIN { print e + 0.5 }')" ||
      fail=1
  fi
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
