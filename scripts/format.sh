#!/usr/bin/env bash
# Formats the project's C++ (src, tests, tools, bench, fuzz, windows) with clang-format and the style in
# .clang-format.
#   scripts/format.sh           rewrites the files in place
#   scripts/format.sh --check   changes nothing; prints each file that would change and how many of
#                               its lines, then the total; exit status 1 when any line would change
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-apply}"
case "$mode" in
  apply | --check) ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac
scripts/setup.sh --these clang-format
format=clang-format
command -v clang-format-14 >/dev/null && format=clang-format-14

# tools/preview/glyphs.cpp is left as its tool writes it.
mapfile -t files < <(git ls-files 'src/*' 'tests/*' 'tools/*' 'bench/*' 'fuzz/*' 'windows/*' | grep -E '\.(c|cc|cpp|h|hpp)$' |
  grep -v -e '^tools/preview/glyphs\.cpp$')
if [ "$mode" = apply ]; then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi
total=0
for f in "${files[@]}"; do
  changed=$("$format" --style=file "$f" | diff "$f" - | grep -c '^<' || true)
  if [ "$changed" -gt 0 ]; then
    echo "$f: $changed lines"
    total=$((total + changed))
  fi
done
echo "$total of $(cat "${files[@]}" | wc -l) lines would change"
[ "$total" -eq 0 ]
