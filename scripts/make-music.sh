#!/usr/bin/env bash
# Renders the soundtrack and writes "data/whathappened.mp3" (the same bytes on every run).
# Extra arguments go to make_music, e.g. --wav out/master.wav to keep the mastered render.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/setup.sh
build_preset default make_music
build/tools/music/make_music "$@" data/whathappened.mp3
