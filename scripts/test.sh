#!/usr/bin/env bash
# Builds everything, with warnings as errors, and runs every test but the release tests (those run in
# scripts/release.sh --test, on what it made). Starts a virtual display when there is none.
#   scripts/test.sh              the "default" preset, in build/
#   scripts/test.sh --sanitize   the "sanitize" preset, in build-sanitize/: AddressSanitizer and UBSan
#   scripts/test.sh --tsan       the "tsan" preset, in build-tsan/: ThreadSanitizer, over the audio
#                                layer's threads only
# Which tests each runs, and why the sanitizer runs leave some out, is in CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/setup.sh

case "${1:-}" in
  "") preset=default ;;
  --sanitize) preset=sanitize ;;
  --tsan) preset=tsan ;;
  *) echo "usage: scripts/test.sh [--sanitize | --tsan]" >&2; exit 2 ;;
esac

targets=()
if [ "$preset" = tsan ]; then
  # Only what the ThreadSanitizer run's tests need.
  targets=(test_audio test_sound_thread test_heard_clock audio_outputs test_rtkit rtkit_client)
fi
build_preset "$preset" "${targets[@]}"
on_display ctest --preset "$preset"
