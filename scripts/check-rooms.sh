#!/usr/bin/env bash
# The rooms of src/ and the arrows between them, from the files' own #include lines:
#   app (the entries and the loop) -> show (sequences, timelines) -> gpu (the GL objects and the
#   platforms' GL details) -> assets (the readers) and audio (the audio layer)
# Every include must stay in its room or point to a room on a lower floor; assets and audio, on the
# same floor, know nothing of each other. The includes between files must form no circle, and the
# lower rooms stay apart from what the upper ones own: only app talks to GLFW (the window), and the
# readers (assets) and the audio layer make no GL call. Prints each fault and fails when there is one.
#   scripts/check-rooms.sh [SRC_DIR]      (src/ of this checkout unless told)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

declare -A floor=([app]=3 [show]=2 [gpu]=1 [assets]=0 [audio]=0)
faults=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r file; do
  room=${file%%/*}
  if [ -z "${floor[$room]+set}" ]; then
    echo "$file: in no known room (app, show, gpu, assets, audio)"
    faults=$((faults + 1))
    continue
  fi
  line_number=0
  while IFS= read -r line; do
    line_number=$((line_number + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    kind=${BASH_REMATCH[1]}
    target=${BASH_REMATCH[2]}
    if [ "$kind" = "<" ]; then
      case "$room:$target" in
        app:GLFW/*) ;;
        *:GLFW/*) echo "$file:$line_number: includes <$target>: only app holds the window"; faults=$((faults + 1)) ;;
        assets:GL/* | audio:GL/*) echo "$file:$line_number: includes <$target>: $room makes no GL call"; faults=$((faults + 1)) ;;
      esac
      continue
    fi
    # A quoted include is a path under src/, or a file beside the includer.
    if [ ! -f "$target" ] && [ -f "$(dirname "$file")/$target" ]; then
      target=$(dirname "$file")/$target
    fi
    target_room=${target%%/*}
    if [ -z "${floor[$target_room]+set}" ]; then
      echo "$file:$line_number: includes \"$target\", which is in no room of src/"
      faults=$((faults + 1))
      continue
    fi
    echo "$file $target" >>"$edges"
    [ "$target_room" = "$room" ] && continue
    if [ "${floor[$target_room]}" -ge "${floor[$room]}" ]; then
      echo "$file:$line_number: includes \"$target\": $room (floor ${floor[$room]}) may only include rooms below it, not $target_room (floor ${floor[$target_room]})"
      faults=$((faults + 1))
    fi
  done <"$file"
done < <(find app show gpu assets audio -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort; \
         find . -mindepth 1 -maxdepth 1 -type d ! -name app ! -name show ! -name gpu ! -name assets ! -name audio -printf '%P/\n')

# tsort names a circle when the includes hold one.
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
  echo "the includes form a circle:"
  grep -v "input contains a loop" "$edges.loops" | sed 's/^tsort: //; s/^/  /' || true
  faults=$((faults + 1))
fi
rm -f "$edges.loops"

if [ "$faults" -gt 0 ]; then
  echo "$faults include fault(s) in $(pwd)"
  exit 1
fi
echo "every include of $(pwd) points down or stays in its room; no circle"
