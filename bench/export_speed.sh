#!/usr/bin/env bash
# The video export's speed: frames per second of marrowick-frames --video at 1280x720, 1920x1080 and
# 3840x2160, with and without supersampling (2x), on a stretch of each sequence, and the time that a
# whole-show export at 3840x2160 and 60 frames per second takes at those rates.
#   bench/export_speed.sh [CPUS] [SECONDS]   (from the repository root, after scripts/test.sh; CPUS is a
#   taskset list, 0-1 unless told, as on a 2-core machine; SECONDS of each stretch, 0.5 unless told)
set -euo pipefail
cd "$(dirname "$0")/.."
cpus=${1:-0-1}
seconds=${2:-0.5}
frames=build/tools/frames/marrowick-frames
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The rate of the last progress line of one export.
rate() {
  local size=$1 supersample=$2 start=$3
  taskset -c "$cpus" xvfb-run -a -s "-screen 0 1280x720x24" "$frames" --video "$out/v.mp4" --start "$start" \
    --duration "$seconds" --size "$size" --supersample "$supersample" 2>&1 >/dev/null |
    tr '\r' '\n' | grep -o '[0-9.]* fps' | tail -1 | cut -d' ' -f1
}

echo "video export on processors $cpus, stretches of $seconds s at 60 frames per second"
printf "%10s %12s %14s %14s %20s\n" size supersample "first seq fps" "second seq fps" "whole show takes"
for size in 1280x720 1920x1080 3840x2160; do
  for supersample in 1 2; do
    first=$(rate "$size" "$supersample" 40)
    second=$(rate "$size" "$supersample" 120)
    # 96.744 s of the first sequence and 58.5 s of the second, 60 frames a second each.
    whole=$(awk -v a="$first" -v b="$second" 'BEGIN { s = 96.744 * 60 / a + 58.5 * 60 / b;
      printf "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60 }')
    printf "%10s %12s %14s %14s %20s\n" "$size" "${supersample}x" "$first" "$second" "$whole"
  done
done
