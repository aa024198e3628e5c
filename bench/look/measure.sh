#!/usr/bin/env bash
# Figures of the look of one built checkout, with this checkout's bench_look:
#   bench/look/measure.sh ROOT OUT
# ROOT holds build/tools/frames/marrowick-frames, shaders/ and data/; OUT receives the stills: every 2 s
# (sheet/, with a contact sheet sheet.png), the show's last frame (last/), the middle of every beat
# flash (flash/), and 60 fps stretches
# from 37 s, 112 s, 133 s and 150 s (fps-T/). Prints colourfulness and near-black share per movement,
# flash clipping, the shimmer of each stretch and the flight's largest turn between records.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: bench/look/measure.sh ROOT OUT" >&2; exit 2; }
root=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
look=$here/build/bench/look/bench_look
frames() { (cd "$root" && xvfb-run -a -s "-screen 0 1280x720x24" build/tools/frames/marrowick-frames "$@" >/dev/null); }

mkdir -p "$out/sheet" "$out/flash" "$out/last"
frames $(seq 0 2 154) --out "$out/sheet"
frames 155.2 --out "$out/last"  # the show's last frame (show_end 155.244 s)
# The middles of the beat flashes (show/first_timeline.cpp).
flashes=$(grep -o '{[0-9.]*, [0-9.]*}' "$root/src/show/first_timeline.cpp" | tr -d '{},' |
          awk '{printf "%.3f ", ($1 + $2) / 2}')
frames $flashes --out "$out/flash"
for start in 37 112 133 150; do
  mkdir -p "$out/fps-$start"
  frames $(awk -v s=$start 'BEGIN { for (k = 0; k < 31; k++) printf "%.4f ", s + k / 60 }') --out "$out/fps-$start"
done
montage "$out"/sheet/frame-*.png -tile 8x -geometry 320x180+2+2 -background '#202020' "$out/sheet.png"

"$look" "$out"/sheet/*.png > "$out/stills.txt"
"$look" "$out"/flash/*.png > "$out/flashes.txt"
summary() {  # the still figures of the stills between two times
  awk -v from="$2" -v to="$3" -v what="$4" '{
      split($1, a, "frame-"); t = a[2] + 0; if (t < from || t >= to) next
      n++; c += $3; if (min == "" || $3 < min) min = $3; if ($3 > max) max = $3
      d += $5; if ($5 > dmax) dmax = $5; if ($8 > clip) clip = $8; l += $12 }
    END { printf "%-22s colourful %5.1f (%5.1f-%5.1f)  near-black %4.1f %% (most %4.1f %%)  clipped most %4.2f %%  mean luma %5.1f\n",
          what, c / n, min, max, d / n, dmax, clip, l / n }' "$1"
}
summary "$out/stills.txt" 0 96.744 "first movement"
summary "$out/stills.txt" 96.744 156 "second movement"
summary "$out/stills.txt" 96.744 151 "second, before its end"
summary "$out/flashes.txt" 0 156 "flash middles"
awk '{ if ($8 > 0.5) over++ } END { printf "flashes clipping more than 0.5 %%: %d of %d\n", over, NR }' "$out/flashes.txt"
"$look" "$out"/last/*.png | sed 's/^/last frame: /'
for start in 37 112 133 150; do
  printf "60 fps from %3d s: " $start
  "$look" --shimmer "$out/fps-$start"/*.png | tail -n 1
done
"$look" --turns "$root/data/cameraposrot.txt"
