#!/usr/bin/env bash
# The show in a web browser: the same C++ built with emscripten into WebAssembly and WebGL 2.
#   scripts/web.sh           installs what it needs, builds the site into build-web/site/ and serves it
#                            at http://127.0.0.1:8080/ until stopped (Ctrl-C), with web/serve.py: the
#                            precompressed files (.br, .gz) to a browser that takes them, revalidated
#                            by ETag
#   scripts/web.sh --build   only builds the site
#   scripts/web.sh --test    builds the site and the desktop frame renderer, then runs the browser tests
#                            in Chromium, Firefox ESR and WebKitGTK (ctest -L web in build-web), starting
#                            Xvfb when there is no display; --test ENGINE... runs those engines only
#   scripts/web.sh --bench   builds, then prints the site's size, the time to Play ready and the frame
#                            rates of the browser beside the desktop program (bench/web/bench.js)
#   scripts/web.sh --bench-sound  builds, then prints the browsers' music clock against the sound heard
#                            on a private PulseAudio server, in chromium and firefox-esr
#                            (bench/web/heard_latency.js)
#   scripts/web.sh --lighthouse [--runs N]  builds, then prints Lighthouse's scores and the audits that
#                            did not pass, mobile and desktop, on web/serve.py (bench/web/lighthouse.js)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
mode="${1:-serve}"
case "$mode" in
  serve | --build | --test | --bench | --bench-sound | --lighthouse) ;;
  *) echo "usage: scripts/web.sh [--build | --test | --bench | --bench-sound | --lighthouse [--runs N]]" >&2; exit 2 ;;
esac

# brotli: the site's .br files beside its .gz ones
packages=(emscripten cmake make libstb-dev python3 brotli)
if [ "$mode" = --test ] || [ "$mode" = --bench ] || [ "$mode" = --bench-sound ]; then
  # The three engines: Chromium, Firefox ESR and WebKitGTK (MiniBrowser, driven by WebKitWebDriver),
  # with WebKit's sound output to PulseAudio; the tests' private sound server is the tests' own.
  packages+=(chromium firefox-esr webkit2gtk-driver gstreamer1.0-pulseaudio pulseaudio pulseaudio-utils xvfb xauth)
  # the sound benchmark's click track is encoded by ffmpeg
  [ "$mode" = --bench-sound ] && packages+=(ffmpeg)
  # npm installs puppeteer-core; a machine whose Node.js came without it takes Debian's.
  command -v npm >/dev/null || packages+=(npm)
fi
if [ "$mode" = --lighthouse ]; then
  packages+=(chromium)
  command -v npm >/dev/null || packages+=(npm)
fi
scripts/setup.sh --these "${packages[@]}"

# Debian's emscripten runs its tools with node, which finds their modules only here.
export NODE_PATH=/usr/share/nodejs
# emscripten keeps its system libraries in a cache; Debian ships it filled. When that folder cannot be
# written (emscripten locks it), a copy inside build-web serves instead.
if [ ! -w /usr/share/emscripten/cache ]; then
  if [ ! -d build-web/em-cache ]; then
    mkdir -p build-web
    cp -r /usr/share/emscripten/cache build-web/em-cache
  fi
  export EM_CACHE="$PWD/build-web/em-cache"
fi

# The "web" preset (web/CMakePresets.json): emscripten's toolchain, in build-web/.
cmake -S web --preset web "${compiler_launcher[@]}" >/dev/null
cmake --build build-web -j"$build_jobs"

if [ "$mode" = --lighthouse ]; then
  # Lighthouse audits in Debian's chromium; it downloads no browser of its own.
  if [ ! -d bench/web/node_modules ] || [ bench/web/package-lock.json -nt bench/web/node_modules ]; then
    (cd bench/web && npm ci --no-audit --no-fund --loglevel=error)
  fi
  shift
  exec node bench/web/lighthouse.js "$@"
fi

if [ "$mode" = --test ] || [ "$mode" = --bench ] || [ "$mode" = --bench-sound ]; then
  # puppeteer-core drives Debian's chromium; it downloads no browser of its own.
  if [ ! -d web/tests/node_modules ] || [ web/tests/package-lock.json -nt web/tests/node_modules ]; then
    (cd web/tests && npm ci --no-audit --no-fund --loglevel=error)
  fi
  if [ "$mode" = --bench-sound ]; then
    on_display node bench/web/heard_latency.js
    exit 0
  fi
  # The stills are compared with the desktop frame renderer's.
  scripts/setup.sh
  build_preset default marrowick-frames marrowick
  labels=web
  if [ $# -gt 1 ]; then
    shift
    labels="^web_($(IFS='|'; echo "$*"))\$"
  fi
  # Tests that fail on an engine's side, not the show's, are left out (web/CMakeLists.txt says which and why).
  echo "web.sh: leaving out the known engine failures: $(ctest --test-dir build-web -N -L known_engine_failure | grep -o 'web_[a-z_]*' | tr '\n' ' ')"
  run=(ctest --test-dir build-web -L "$labels" -LE known_engine_failure --output-on-failure)
  [ "$mode" = --bench ] && run=(node bench/web/bench.js)
  on_display "${run[@]}"
  exit 0
fi
[ "$mode" = --build ] && exit 0

exec python3 web/serve.py --port 8080 build-web/site
