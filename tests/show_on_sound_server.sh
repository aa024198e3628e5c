#!/usr/bin/env bash
# The real program on a private sound server (run through tests/with_sound_server.sh, on a virtual
# display of its own): it plays for a few seconds, Escape ends it with status 0, and it prints
# nothing. With "kill", the server is killed (by its process ids) in the middle: the show goes on,
# and standard error holds exactly one line, saying that the sound went away.
#   tests/with_sound_server.sh pulse|pipewire xvfb-run -a -s "-screen 0 1280x720x24" \
#     tests/show_on_sound_server.sh PROGRAM OUTPUT [kill]
set -uo pipefail
program=$1
output=$2
mode=${3:-}
out=$(mktemp) err=$(mktemp)
# Under the sanitizers: no leak check at exit, which the GL driver's unloading defeats.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
trap 'rm -f "$out" "$err"' EXIT

"$program" >"$out" 2>"$err" &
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
sleep 3
if [ "$mode" = kill ]; then
  # shellcheck disable=SC2086
  kill -9 $MARROWICK_TEST_SERVER_PIDS
  sleep 3
  kill -0 "$show" 2>/dev/null || { echo "FAIL: the show ended when the server was killed"; cat "$err"; exit 1; }
fi
xdotool windowfocus "$window" 2>/dev/null
xdotool key Escape
status=0
for _ in $(seq 50); do
  kill -0 "$show" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$show" 2>/dev/null; then
  echo "FAIL: the show did not end within 5 s of Escape"
  kill "$show"
  exit 1
fi
wait "$show"
status=$?
echo "status $status; standard output: $(wc -c <"$out") bytes; standard error:"
cat "$err"
fail=0
[ "$status" -eq 0 ] || { echo "FAIL: status $status"; fail=1; }
[ ! -s "$out" ] || { echo "FAIL: it printed:"; cat "$out"; fail=1; }
if [ "$mode" = kill ]; then
  [ "$(wc -l <"$err")" -eq 1 ] && grep -q "^marrowick: the sound output ($output) went away (" "$err" ||
    { echo "FAIL: standard error must hold the one line about the sound going away"; fail=1; }
else
  [ ! -s "$err" ] || { echo "FAIL: something on standard error"; fail=1; }
fi
exit $fail
