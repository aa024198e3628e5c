#!/usr/bin/env bash
# The real marrowick.exe under Wine, on the display in DISPLAY (a 1280x720 Xvfb of its own), without
# sound (MARROWICK_AUDIO=none; the WASAPI output has tests of its own) and without message boxes:
#   program.sh EXE window                  the full-screen 1280x720 window; Escape ends it with status 0
#   program.sh EXE end                     from 153 s of music, it ends by itself at the end, status 0
#   program.sh EXE stills FRAMES T...      the frame at each music time T (--still T) against the
#                                          Linux frame renderer's (FRAMES: build/marrowick-frames)
#   program.sh EXE stops BOX_READER        the show's folder without data/floor.obj, with a damaged
#                                          data/zero.png, with a shader that does not compile, started
#                                          from elsewhere: status 1 and the reader's one line, as on
#                                          Linux, and that line in the message box (BOX_READER:
#                                          message_box_text.exe, which reads the box and closes it)
#   program.sh EXE missing-music BOX_READER  without data/whathappened.mp3: the box before the window,
#                                          then the show in silence
#   program.sh EXE from S MATCHER          with its sound, through WASAPI and Wine's PulseAudio driver
#                                          to the private server of tests/with_sound_server.sh pulse:
#                                          --from S plays (the server's monitor, recorded from before
#                                          the start, holds the music from S on: MATCHER, the Windows
#                                          build's recorded_music_at.exe, says), the picture moves, and
#                                          Escape ends it with status 0
# Screenshots go to build-windows/screenshots/.
set -euo pipefail
exe=$(realpath "$1")
mode=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
shots="$root/build-windows/screenshots"
mkdir -p "$shots"
work=$(mktemp -d /tmp/marrowick-windows-test.XXXXXX)
pid=
recorder=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  if [ -n "$recorder" ]; then kill "$recorder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export MARROWICK_AUDIO=none MARROWICK_NO_MESSAGE_BOX=1

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/out "$work"/err; do [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; cat "$f" >&2; }; done
  exit 1
}

# Starts the program (from the repository root unless told) in the background. Each start has a Wine
# session of its own: after a full-screen program has ended, Wine gives the next one on the same display
# a 1024x768 mode (seen with Wine 8 on Xvfb), which is not what a viewer's machine does.
start() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p </dev/null >/dev/null 2>&1
  (cd "${start_dir:-$root}" && exec wine "$exe" "$@" >"$work/out" 2>"$work/err") &
  pid=$!
}

# The id of the show's window once it is mapped, within a minute (start-up loads every asset).
wait_window() {
  local window=""
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^Marrowick$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window came"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window titled Marrowick within a minute"
  echo "$window"
}

# A copy of the show's folder, as a viewer unpacks it, in $work/show; exe becomes its .exe.
show_folder_exe=
copy_show() {
  local from=${show_folder_exe:-$exe}
  rm -rf "$work/show"
  mkdir -p "$work/show"
  cp "$from" "$(dirname "$from")"/*.dll "$work/show/"
  cp -r "$root/shaders" "$root/data" "$work/show/"
  show_folder_exe=$from
  exe="$work/show/$(basename "$from")"
}

# The text of the show's message box, which $reader reads and closes with OK. Its output goes through
# a file: Wine's services, started by a program of the session, keep that program's standard output
# and error open after it ends, which would hold a pipe (and CTest) open for as long as they run.
read_box() {
  wine "$reader" 120 </dev/null >"$work/box" 2>"$work/box-err" || return 1
  tr -d '\r' <"$work/box"
}

# Waits up to $1 seconds for the program's end; sets status to its exit status, or "running".
wait_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt "$deadline" ]; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    status=running
  else
    status=0
    wait "$pid" || status=$?
    pid=
  fi
}

press_escape() {
  xdotool windowfocus "$1" 2>/dev/null || true
  xdotool key Escape
}

# Waits until the screen shows a picture (not the black of a window before start-up has drawn).
wait_picture() {
  for _ in $(seq 120); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before it drew"
    local mean
    mean=$(import -window root -colorspace gray -format '%[fx:mean]' info: 2>/dev/null || echo 0)
    awk -v m="$mean" 'BEGIN { exit !(m > 0.02) }' && return 0
    sleep 1
  done
  fail "the screen stayed black"
}

case "$mode" in
window)
  start
  window=$(wait_window)
  geometry=$(xdotool getwindowgeometry "$window")
  echo "$geometry"
  grep -q "Position: 0,0 " <<<"$geometry" || fail "the window is not at 0,0: $geometry"
  grep -q "Geometry: 1280x720" <<<"$geometry" || fail "the window is not 1280x720: $geometry"
  [ "$(xdotool getdisplaygeometry)" = "1280 720" ] || fail "the screen is not 1280x720"
  wait_picture
  sleep 1
  import -window root "$shots/first-sequence-running.png"
  kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
  press_escape "$window"
  began=$SECONDS
  wait_exit 20
  [ "$status" = 0 ] || fail "after Escape: status $status (expected 0)"
  [ ! -s "$work/err" ] || fail "it printed on standard error"
  echo "window 1280x720 at 0,0; ended with status 0 within $((SECONDS - began)) s of Escape"
  ;;
end)
  start --from 153
  wait_window >/dev/null
  wait_exit 60
  [ "$status" = 0 ] || fail "from 153 s: status $status (expected 0 by itself at 155.244 s)"
  [ ! -s "$work/err" ] || fail "it printed on standard error"
  echo "from 153 s of music it ended by itself with status 0"
  ;;
stills)
  frames=$(realpath "$1")
  shift
  for time in "$@"; do
    linux_png=$("$frames" "$time" --out "$work" --root "$root" | tail -n 1)
    [ -f "$linux_png" ] || fail "the Linux frame renderer made no picture for $time"
    start --still "$time"
    window=$(wait_window)
    wait_picture
    sleep 1
    shot="$shots/still-$time.png"
    import -window root "$shot"
    press_escape "$window"
    wait_exit 20
    [ "$status" = 0 ] || fail "still $time: status $status after Escape"
    # The same Mesa draws both: every pixel within 2 levels of 255, but for a few on the edges.
    differing=$(compare -metric AE -fuzz 1% "$shot" "$linux_png" null: 2>&1 || true)
    echo "still $time: $differing of 921600 pixels differ from the Linux frame renderer's (by more than 1%)"
    awk -v d="$differing" 'BEGIN { exit !(d + 0 <= 921600 / 1000 && d != "") }' ||
      fail "still $time differs from the Linux frame renderer's picture in $differing pixels"
  done
  ;;
stops)
  # A copy of the show's folder, as a viewer unpacks it, with one file missing or damaged; started from
  # another folder. Without the box: status 1 and the one line naming the file, as on Linux. As a
  # viewer starts it: the same line in the message box (read by BOX_READER, which closes it with OK).
  reader=$1
  for damaged in missing-mesh damaged-png broken-shader; do
    copy_show
    case "$damaged" in
    missing-mesh)
      rm "$work/show/data/floor.obj"
      expected="data/floor.obj: cannot open: No such file or directory"
      ;;
    damaged-png)
      head -c $(($(stat -c %s "$root/data/zero.png") / 2)) "$root/data/zero.png" >"$work/show/data/zero.png"
      expected="data/zero.png: libpng error: Read Error"
      ;;
    broken-shader)
      printf '#version 150\nout vec4 colour;\nvoid main() { oops }\n' >"$work/show/shaders/hex.fs"
      # The rest of the line is the driver's first words about the fault, as its log says them.
      expected="shaders/hex.fs: does not compile: "
      ;;
    esac
    export MARROWICK_NO_MESSAGE_BOX=1
    start_dir=/ start
    wait_exit 120
    [ "$status" = 1 ] || fail "$damaged: status $status (expected 1)"
    line=$(tr -d '\r' <"$work/err")
    if [ "$damaged" = broken-shader ]; then
      [ "${line#"$expected"}" != "$line" ] && [ "$(wc -l <"$work/err")" = 1 ] ||
        fail "$damaged: expected one line that starts '$expected'"
      grep -q "^No shader for dinner" "$work/out" || fail "$damaged: no 'No shader for dinner' on standard output"
      grep -qF "${line#"$expected"}" "$work/out" || fail "$damaged: the driver's words are not in its log"
      expected=$line
    fi
    [ "$line" = "$expected" ] || fail "$damaged: expected the one line '$expected'"
    echo "$damaged: status 1 and the one line: $expected"
    unset MARROWICK_NO_MESSAGE_BOX
    start_dir=/ start
    text=$(read_box) || fail "$damaged: no message box: $(cat "$work/box-err")"
    wait_exit 30
    [ "$status" = 1 ] || fail "$damaged, with the message box: status $status (expected 1)"
    [ "$text" = "$expected" ] || fail "$damaged: the message box says '$text', expected '$expected'"
    [ "$(tr -d '\r' <"$work/err")" = "$expected" ] || fail "$damaged, with the message box: expected the one line"
    echo "$damaged: the message box says the same, and status 1 once it was closed"
  done
  ;;
missing-music)
  # Music that cannot be played does not stop the show: its line is in a message box before the window
  # opens, and once the box is closed the show plays in silence; Escape ends it with status 0.
  reader=$1
  copy_show
  rm "$work/show/data/whathappened.mp3"
  unset MARROWICK_NO_MESSAGE_BOX
  start_dir=/ start
  text=$(read_box) || fail "no message box for the missing music: $(cat "$work/box-err")"
  prefix='marrowick: cannot play the music "data/whathappened.mp3": '
  [ "${text#"$prefix"}" != "$text" ] && [ "${text%"; going on in silence"}" != "$text" ] ||
    fail "the message box says '$text'"
  window=$(wait_window)
  kill -0 "$pid" 2>/dev/null || fail "the show ended after the box"
  wait_picture
  press_escape "$window"
  wait_exit 20
  [ "$status" = 0 ] || fail "without the music, after Escape: status $status (expected 0)"
  [ "$(tr -d '\r' <"$work/err")" = "$text" ] || fail "standard error does not hold the box's one line"
  echo "without the music: the box said '$text' before the window; the show played and ended with 0"
  ;;
from)
  seconds=$1
  matcher=$(realpath "$2")
  [ -n "${PULSE_SERVER:-}" ] || fail "from: no sound server (run it through tests/with_sound_server.sh pulse)"
  export MARROWICK_AUDIO=wasapi
  # The null sink's monitor, from before the start.
  parecord --latency-msec=20 -d @DEFAULT_MONITOR@ --raw --format=float32le --rate=48000 --channels=2 \
    "$work/monitor.raw" &
  recorder=$!
  for _ in $(seq 100); do [ -s "$work/monitor.raw" ] && break; sleep 0.05; done
  [ -s "$work/monitor.raw" ] || fail "parecord recorded nothing of the monitor"
  start --from "$seconds"
  window=$(wait_window)
  wait_picture
  # The picture begins to move (an output holds the first picture until its sound is heard), then moves
  # over a second: more than 2 % of the pixels change by more than a tenth.
  import -window root "$work/first.png"
  moved=
  for _ in $(seq 20); do
    sleep 0.5
    import -window root "$work/now.png"
    differing=$(compare -metric AE -fuzz 10% "$work/first.png" "$work/now.png" null: 2>&1 || true)
    awk -v d="$differing" 'BEGIN { exit !(d + 0 > 921600 * 0.02) }' && { moved=yes; break; }
  done
  [ -n "$moved" ] || fail "from $seconds s: the first picture stood still for 10 s"
  import -window root "$work/early.png"
  sleep 1
  import -window root "$shots/from-$seconds-running.png"
  differing=$(compare -metric AE -fuzz 10% "$work/early.png" "$shots/from-$seconds-running.png" null: 2>&1 || true)
  echo "from $seconds s: $differing of 921600 pixels changed in a second"
  awk -v d="$differing" 'BEGIN { exit !(d + 0 > 921600 * 0.02) }' || fail "from $seconds s: the picture stands still"
  sleep 1.5
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  recorder=
  kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
  press_escape "$window"
  began=$SECONDS
  wait_exit 20
  [ "$status" = 0 ] || fail "from $seconds s, after Escape: status $status (expected 0)"
  echo "ended with status 0 within $((SECONDS - began)) s of Escape"
  [ ! -s "$work/err" ] || fail "it printed on standard error"
  matched=0
  wine "$matcher" "$work/monitor.raw" data/whathappened.mp3 "$seconds" >"$work/matched" 2>&1 || matched=$?
  tr -d '\r' <"$work/matched"
  [ "$matched" = 0 ] || fail "from $seconds s: the monitor does not hold the music from there (status $matched)"
  ;;
*)
  echo "program.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
