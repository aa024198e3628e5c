#!/usr/bin/env bash
# Regenerates every mesh, image and the camera flight in data/ with the generators in tools/.
# The generators are deterministic: running this twice gives the same bytes. With --check, the files
# are made in a scratch folder and compared with those in data/ instead (exit status 1 on a difference).
# With --hidden, the list of the crossroad's triangles that no camera record shows
# (tools/meshgen/crossroad_hidden.txt, which meshgen reads) is made again first, by drawing the whole
# crossroad from every record under Xvfb; run it after changing the crossroad or the flight, then
# commit the list.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib.sh
# The "content" preset, in build-content/ or the folder MARROWICK_CONTENT_BUILD names.
build_dir=${MARROWICK_CONTENT_BUILD:-build-content}
cmake --preset content -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j2 --target meshgen texgen pathgen >/dev/null

if [ "${1:-}" = "--hidden" ]; then
  scripts/setup.sh --these xvfb xauth
  cmake --build "$build_dir" -j2 --target hidden-triangles >/dev/null
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  "$build_dir"/tools/pathgen/pathgen data/cameraposrot.txt
  "$build_dir"/tools/meshgen/meshgen --keep-hidden "$scratch" >/dev/null
  on_own_display "$build_dir"/tools/hidden/hidden-triangles "$scratch/crossroad.obj" \
    tools/meshgen/crossroad_hidden.txt
fi

out=data
if [ "${1:-}" = "--check" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi

"$build_dir"/tools/meshgen/meshgen "$out"
"$build_dir"/tools/texgen/texgen "$out"
"$build_dir"/tools/pathgen/pathgen "$out/cameraposrot.txt"

if [ "$out" != data ]; then
  status=0
  for f in "$out"/*; do
    if ! cmp -s "$f" "data/$(basename "$f")"; then
      echo "data/$(basename "$f") differs from what the generators make now"
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "data/ matches the generators"
  exit $status
fi
