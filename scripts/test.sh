#!/usr/bin/env bash
# Builds everything, with warnings as errors, and runs every test. Starts a virtual display when there is none.
# With --sanitize, the same in a separate build with AddressSanitizer and UBSan, less the tests
# labelled long or audio-server (see below). The release tests run in scripts/release.sh --test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build_dir=build
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARROWICK_WERROR=ON)
if [ "${1:-}" = "--tsan" ]; then
  # ThreadSanitizer over the audio layer's threads (the sound thread, the feeder, the main thread and
  # the sound servers' client threads): only the audio and clock tests, and only what they need. Of the
  # tests on real servers, the native outputs only: through ALSA's pulse plugin the sanitizer's
  # slowness starves the sound, which those tests rightly call a failure. And RTKit's: the sound threads
  # of a process that the kernel refuses real-time priority, granted it by a private RTKit.
  cmake -S . -B build-tsan "${cmake_args[@]}" -DMARROWICK_TSAN=ON >/dev/null
  cmake --build build-tsan -j"$(nproc)" --target test_audio test_sound_thread test_heard_clock audio_backends \
    test_rtkit rtkit_client
  export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp"
  # The test that listens for steps in the sound is left out too: the sanitizer slows the feeder's
  # decoding until the sound thread finds nothing decoded and cuts to silence, which that test rightly
  # hears as a step; it runs in the other builds.
  exec ctest --test-dir build-tsan --output-on-failure --timeout 300 \
    -R '^(Audio|SoundThread|SpscRing|HeardClock)[.]|^Cases/RtkitUnreachable[.]|^audio_server_(pipewire_pipewire|pulse_pulse)_working$|^rtkit_' \
    -E '^Audio[.]SeekingPausingAndResumingDoNotStepTheSound$'
fi
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  cmake_args+=(-DMARROWICK_SANITIZE=ON)
  # Leaks of libraries the show uses, not of the show: see the file.
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
fi

cmake -S . -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

# The release tests check what scripts/release.sh made in dist/, and run there (release.sh --test).
# The sanitizer run also leaves out the whole-show test (its length is the music's, with nothing more
# to find), and the tests on real sound servers, which measure real time that the sanitizers' slowness bends.
leave_out=release
[ "$build_dir" = build ] || leave_out='release|long|audio-server'
tests=(ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 300 -LE "$leave_out")
if [ -n "${DISPLAY:-}" ]; then
  "${tests[@]}"
else
  # xvfb-run is a POSIX shell script, which drops exported bash functions: hand it the command itself.
  xvfb-run -a -s "-screen 0 1280x720x24" "${tests[@]}"
fi
