#!/usr/bin/env bash
# Compares the frame renderer's stills of two trees at the stills' test times, for content changes
# that must not change the picture:
#   scripts/compare-stills.sh BEFORE_ROOT [AFTER_ROOT] [TIME...]
# Each root is a checkout with its own build (build/tools/frames/marrowick-frames) and its data/;
# AFTER_ROOT is this checkout unless told. For each time prints the pixels whose largest channel
# difference is more than 2 (the web stills' tolerance; a still passes with at most 20 of them) and
# the pixels that differ at all. Exit status 1 when a still has more than 20 differing pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: scripts/compare-stills.sh BEFORE_ROOT [AFTER_ROOT] [TIME...]" >&2; exit 2; }
before=$(cd "$1" && pwd)
after=$(cd "${2:-.}" && pwd)
shift $(( $# >= 2 ? 2 : 1 ))
times=("$@")
[ ${#times[@]} -gt 0 ] || times=(5 17 33.5 49.3 90 120 150)
. scripts/lib.sh
scripts/setup.sh --these imagemagick xvfb xauth

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for side in before after; do
  root=${!side}
  mkdir -p "$out/$side"
  (cd "$root" && on_own_display build/tools/frames/marrowick-frames "${times[@]}" \
     --out "$out/$side" >/dev/null)
done

# Pixels whose largest channel difference is above the given fraction of full scale.
count_above() {
  convert "$1" "$2" -compose difference -composite -separate -evaluate-sequence max -threshold "$3" \
    -format "%[fx:round(mean*w*h)]" info:
}
status=0
printf "%8s %18s %18s\n" time "differing (>2)" "differing at all"
for f in $(cd "$out/before" && ls | sort); do
  above2=$(count_above "$out/before/$f" "$out/after/$f" 1%)   # 3 of 255 or more
  any=$(count_above "$out/before/$f" "$out/after/$f" 0)
  t=${f#frame-}; t=${t%.png}
  printf "%8s %18s %18s\n" "$t" "$above2" "$any"
  [ "$above2" -le 20 ] || status=1
done
exit $status
