#!/usr/bin/env bash
# Measures two built trees side by side, interleaved on this machine, for changes meant to make the
# show cheaper without changing what it shows:
#   scripts/compare-speed.sh [--rounds N] [--samples N] [--startup-runs N] [--export-start S]
#                            [--export-duration D] [--no-export] [--logs DIR] BEFORE_ROOT [AFTER_ROOT]
# Each root is a checkout with its own build/ (bench_frame_cost, bench_startup, marrowick-frames) and
# its shaders/ and data/; AFTER_ROOT is this checkout unless told. Every round runs each measurement
# once for each tree, the two runs back to back (which goes first alternates from round to round):
# - frames per second of both sequences and of their floor frames (llvmpipe, 1280x720 under Xvfb),
#   with each sequence's ratio to its floor frame;
# - start-up to the first frame against a bare window (GLFW, the same window, one cleared frame), the
#   bare window timed by AFTER_ROOT's bench_startup in the same round;
# - the video export of the same stretch (10 s from 40 s unless told): frames per second, processor
#   time, and the sha256 of the file. Where the two trees' soundtracks differ, BEFORE_ROOT's export
#   reads AFTER_ROOT's data/whathappened.mp3, so that equal pictures give equal bytes.
# The load average (1 minute) is printed beside every figure, as it was when the run ended; the last
# table gives the median of the rounds. Figures are noisy where others share the machine: compare the
# two trees within a round, and run it on a quiet machine for the figures that count. --logs keeps each
# benchmark's own output (the per-group figures among them) in DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  echo "usage: scripts/compare-speed.sh [--rounds N] [--samples N] [--startup-runs N] [--export-start S]" \
       "[--export-duration D] [--no-export] [--logs DIR] BEFORE_ROOT [AFTER_ROOT]" >&2
  exit 2
}
rounds=3 samples=40 startup_runs=5 export_start=40 export_duration=10 export=1 logs=
roots=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?}; shift 2 ;;
    --samples) samples=${2:?}; shift 2 ;;
    --startup-runs) startup_runs=${2:?}; shift 2 ;;
    --export-start) export_start=${2:?}; shift 2 ;;
    --export-duration) export_duration=${2:?}; shift 2 ;;
    --no-export) export=0; shift ;;
    --logs) logs=${2:?}; shift 2 ;;
    -*) usage ;;
    *) roots+=("$1"); shift ;;
  esac
done
[ ${#roots[@]} -ge 1 ] && [ ${#roots[@]} -le 2 ] || usage
before=$(cd "${roots[0]}" && pwd)
after=$(cd "${roots[1]:-.}" && pwd)
for root in "$before" "$after"; do
  for program in bench/frame_cost/bench_frame_cost bench/startup/bench_startup tools/frames/marrowick-frames; do
    [ -x "$root/build/$program" ] || { echo "compare-speed: $root/build/$program is not built" >&2; exit 1; }
  done
done
. scripts/lib.sh
scripts/setup.sh --these xvfb xauth ffmpeg

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
load() { cut -d' ' -f1 /proc/loadavg; }
x() { on_own_display "$@"; }

# The before tree's export root: its own shaders and data, with the after tree's soundtrack if they differ.
before_export_root=$before
if ! cmp -s "$before/data/whathappened.mp3" "$after/data/whathappened.mp3"; then
  before_export_root=$out/before-root
  mkdir -p "$before_export_root/data"
  ln -s "$before/shaders" "$before_export_root/shaders"
  for f in "$before"/data/*; do ln -s "$f" "$before_export_root/data/"; done
  ln -sf "$after/data/whathappened.mp3" "$before_export_root/data/whathappened.mp3"
  echo "note: the two soundtracks differ; the before tree's export reads the after tree's, so that the bytes compare"
fi

# One line of figures a measurement: "NAME ROUND SIDE VALUE LOAD".
figures=$out/figures
: >"$figures"
record() { echo "$1 $2 $3 $4 $5" >>"$figures"; }

frame_cost() {  # round side root
  local log=$out/frame-$1-$2.txt
  (cd "$3" && x build/bench/frame_cost/bench_frame_cost "$samples") >"$log" 2>&1
  local l; l=$(load)
  # The table's lines: name ... frames fps median slowest cpu.
  local first second first_floor second_floor
  first=$(awk '/^  first sequence /{print $(NF-3); exit}' "$log")
  second=$(awk '/^  second sequence /{print $(NF-3); exit}' "$log")
  first_floor=$(awk '/^  first floor frame /{print $(NF-3); exit}' "$log")
  second_floor=$(awk '/^  second floor frame /{print $(NF-3); exit}' "$log")
  record first_fps "$1" "$2" "$first" "$l"
  record second_fps "$1" "$2" "$second" "$l"
  record first_floor_fps "$1" "$2" "$first_floor" "$l"
  record second_floor_fps "$1" "$2" "$second_floor" "$l"
  record first_ratio "$1" "$2" "$(awk -v a="$first_floor" -v b="$first" 'BEGIN{printf "%.2f", a/b}')" "$l"
  record second_ratio "$1" "$2" "$(awk -v a="$second_floor" -v b="$second" 'BEGIN{printf "%.2f", a/b}')" "$l"
  record first_cpu_ms "$1" "$2" "$(awk '/^  first sequence /{print $NF; exit}' "$log")" "$l"
  record second_cpu_ms "$1" "$2" "$(awk '/^  second sequence /{print $NF; exit}' "$log")" "$l"
}

startup() {  # round side root
  local log=$out/startup-$1-$2.txt
  (cd "$3" && x build/bench/startup/bench_startup "$startup_runs") >"$log" 2>&1
  local l; l=$(load)
  record startup_ms "$1" "$2" "$(awk '/^  total /{print $2}' "$log")" "$l"
  record startup_cpu_ms "$1" "$2" "$(awk '/^  total /{print $5}' "$log")" "$l"
  local bare; bare=$(awk '/^  bare_total /{print $2}' "$log")
  [ -z "$bare" ] || record bare_window_ms "$1" bare "$bare" "$l"
}

video_export() {  # round side data_root program_root
  local video=$out/export-$1-$2.mp4 times=$out/time-$1-$2.txt
  local frames; frames=$(awk -v d="$export_duration" 'BEGIN{printf "%d", d*60+0.5}')
  (
    TIMEFORMAT="%R %U %S"
    { time x "$4/build/tools/frames/marrowick-frames" --video "$video" --start "$export_start" \
        --duration "$export_duration" --root "$3" >/dev/null 2>"$out/export-$1-$2.log"; } 2>"$times"
  ) || { echo "compare-speed: the $2 tree's export failed:" >&2; cat "$out/export-$1-$2.log" >&2; exit 1; }
  local l; l=$(load)
  read -r wall user sys <"$times"
  record export_fps "$1" "$2" "$(awk -v f="$frames" -v w="$wall" 'BEGIN{printf "%.2f", f/w}')" "$l"
  record export_cpu_ms "$1" "$2" "$(awk -v f="$frames" -v u="$user" -v s="$sys" 'BEGIN{printf "%.1f", (u+s)*1000/f}')" "$l"
  record export_sha256 "$1" "$2" "$(sha256sum "$video" | cut -c1-16)" "$l"
}

# A tree's commit, where it is a checkout of its own (a tree unpacked from git archive is not).
commit() { [ -e "$1/.git" ] && git -C "$1" rev-parse --short HEAD 2>/dev/null || echo "not a checkout"; }
echo "before: $before ($(commit "$before"))"
echo "after:  $after ($(commit "$after"))"
echo "$(nproc) cores; $rounds rounds; $samples frames a sequence; $startup_runs start-ups a round;" \
     "export of ${export_duration} s from ${export_start} s at 60 fps"
for ((round = 1; round <= rounds; ++round)); do
  if ((round % 2)); then order=(before after); else order=(after before); fi
  echo "round $round (load $(load)): frame cost" >&2
  for side in "${order[@]}"; do frame_cost "$round" "$side" "${!side}"; done
  echo "round $round (load $(load)): start-up" >&2
  for side in "${order[@]}"; do startup "$round" "$side" "${!side}"; done
  if ((export)); then
    echo "round $round (load $(load)): export" >&2
    for side in "${order[@]}"; do
      root=${!side}
      [ "$side" = before ] && export_root=$before_export_root || export_root=$after
      video_export "$round" "$side" "$export_root" "$root"
    done
  fi
done

# Per round: before (load), after (load), after / before; then the medians of the rounds.
awk -v rounds="$rounds" '
  function ratio(a, b) { return (a + 0 > 0 && b + 0 > 0) ? sprintf("%.2f", b / a) : "" }
  { value[$1, $2, $3] = $4; load[$1, $2, $3] = $5; if (!($1 in seen)) { seen[$1] = 1; names[++n] = $1 } }
  END {
    label["first_fps"] = "first sequence, fps"; label["second_fps"] = "second sequence, fps"
    label["first_floor_fps"] = "first floor frame, fps"; label["second_floor_fps"] = "second floor frame, fps"
    label["first_ratio"] = "first: times its floor frame"; label["second_ratio"] = "second: times its floor frame"
    label["first_cpu_ms"] = "first: processor ms a frame"; label["second_cpu_ms"] = "second: processor ms a frame"
    label["startup_ms"] = "start-up to first frame, ms"; label["startup_cpu_ms"] = "start-up, processor ms"
    label["bare_window_ms"] = "bare window, ms"; label["startup_x_bare"] = "start-up: times the bare window"
    label["export_fps"] = "export, fps"; label["export_cpu_ms"] = "export, processor ms a frame"
    label["export_sha256"] = "export, sha256 (first 16)"
    for (r = 1; r <= rounds; ++r) {
      bare = value["bare_window_ms", r, "bare"]
      for (s = 0; s < 2; ++s) {
        side = s ? "after" : "before"
        if (bare != "" && value["startup_ms", r, side] != "") {
          value["startup_x_bare", r, side] = sprintf("%.2f", value["startup_ms", r, side] / bare)
          load["startup_x_bare", r, side] = load["startup_ms", r, side]
        }
      }
    }
    order = "first_fps first_floor_fps first_ratio first_cpu_ms second_fps second_floor_fps second_ratio " \
            "second_cpu_ms startup_ms bare_window_ms startup_x_bare startup_cpu_ms export_fps export_cpu_ms export_sha256"
    k = split(order, list, " ")
    printf "%-34s %5s %18s %18s %8s\n", "", "round", "before (load)", "after (load)", "after/b"
    for (i = 1; i <= k; ++i) {
      name = list[i]
      for (r = 1; r <= rounds; ++r) {
        if (name == "bare_window_ms") {
          if (value[name, r, "bare"] == "") continue
          printf "%-34s %5d %18s %18s\n", label[name], r, "", value[name, r, "bare"] " (" load[name, r, "bare"] ")"
          continue
        }
        b = value[name, r, "before"]; a = value[name, r, "after"]
        if (b == "" && a == "") continue
        printf "%-34s %5d %18s %18s %8s\n", label[name], r, (b == "" ? "-" : b " (" load[name, r, "before"] ")"),
               (a == "" ? "-" : a " (" load[name, r, "after"] ")"), (name == "export_sha256" ? (a == b ? "same" : "DIFFER") : ratio(b, a))
      }
    }
    print ""
    printf "%-34s %12s %12s %8s   (medians of %d rounds)\n", "", "before", "after", "after/b", rounds
    for (i = 1; i <= k; ++i) {
      name = list[i]
      if (name == "export_sha256") continue
      for (s = 0; s < 2; ++s) {
        side = s ? "after" : "before"
        if (name == "bare_window_ms") side = "bare"
        m = 0
        delete vals
        for (r = 1; r <= rounds; ++r) if (value[name, r, side] != "") vals[++m] = value[name, r, side] + 0
        for (x = 1; x <= m; ++x) for (y = x + 1; y <= m; ++y) if (vals[y] < vals[x]) { t = vals[x]; vals[x] = vals[y]; vals[y] = t }
        med[s] = m ? (m % 2 ? vals[(m + 1) / 2] : (vals[m / 2] + vals[m / 2 + 1]) / 2) : ""
      }
      if (med[0] == "" && med[1] == "") continue
      if (name == "bare_window_ms") { printf "%-34s %12s %12.1f\n", label[name], "", med[1]; continue }
      printf "%-34s %12s %12s %8s\n", label[name], med[0], med[1], ratio(med[0], med[1])
    }
  }' "$figures"
echo "load average at the end: $(cat /proc/loadavg)"
if [ -n "$logs" ]; then
  mkdir -p "$logs"
  cp "$out"/*.txt "$out"/*.log "$logs"/ 2>/dev/null || true
  echo "the benchmarks' own output is in $logs"
fi
echo "the benchmarks' own output: rerun one by hand, e.g. (cd ROOT && xvfb-run -a -s \"$virtual_screen\" build/bench/frame_cost/bench_frame_cost $samples)"
