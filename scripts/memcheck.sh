#!/usr/bin/env bash
# Renders one frame of each sequence with marrowick-frames under valgrind's memcheck (plain build, in
# build/): any invalid read or write, use of an uninitialised value, or block definitely lost outside
# the system libraries listed in tests/sanitizer/valgrind.supp makes it fail. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/setup.sh
build_preset default marrowick-frames >/dev/null

out=$(mktemp -d /tmp/marrowick-memcheck-XXXXXX)
trap 'rm -rf "$out"' EXIT
memcheck=(valgrind --tool=memcheck --error-exitcode=3 --leak-check=full --show-leak-kinds=definite
  --errors-for-leak-kinds=definite --track-origins=yes --num-callers=30 --keep-debuginfo=yes
  --suppressions=tests/sanitizer/valgrind.supp
  build/tools/frames/marrowick-frames 50 120 --out "$out")
on_display "${memcheck[@]}"
