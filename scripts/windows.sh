#!/usr/bin/env bash
# The show for Windows: cross-built here with Debian's mingw-w64 and tested under Debian's Wine.
#   scripts/windows.sh [--build]  installs the cross compilers and Wine, builds the libraries once from
#                                 Debian's source packages into build-windows/deps, then the program:
#                                 build-windows/marrowick/marrowick.exe (with libmpg123.dll beside it)
#   scripts/windows.sh --test     builds, then runs the Windows tests (ctest in build-windows/marrowick):
#                                 the readers' and matrices' suites through Wine, and the real .exe
#                                 under Xvfb, with a private PulseAudio server for its sound; and the
#                                 release zip's checks (windows/tests/zip.sh), with the .exe run from it
#   scripts/windows.sh --bench    builds, then prints the heard latency of the WASAPI output under Wine
#                                 and the frame rates of both sequences under Wine beside the Linux program
# Wine runs in a prefix of its own (build-windows/wine), never the user's.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
mode="${1:---build}"
case "$mode" in
  --build | --test | --bench) ;;
  *) echo "usage: scripts/windows.sh [--build | --test | --bench]" >&2; exit 2 ;;
esac

packages=(mingw-w64 libz-mingw-w64-dev wine wine64 cmake make dpkg-dev imagemagick icoutils)
[ "$mode" = --build ] || packages+=(libgtest-dev xvfb xauth xdotool pulseaudio pulseaudio-utils unzip)
scripts/setup.sh --these "${packages[@]}"

top="$PWD/build-windows"
deps="$top/deps"
prefix="$deps/prefix"
toolchain="$PWD/windows/toolchain-mingw64.cmake"

# The library versions built, newest first: the first one the archive serves is taken. Debian's
# security archive may hold a newer libpng or zlib than its sources serve, so the pins are versions
# seen served; when none is, the build stops and says so.
pins_glfw3=(3.3.8-1)
pins_glew=(2.2.0-4)
pins_libpng1_6=(1.6.39-2+deb12u6 1.6.39-2+deb12u5 1.6.39-2)
pins_mpg123=(1.31.2-1+deb12u1 1.31.2-1)

# apt-get source needs the archive's source lists beside the binary ones.
add_source_lists() {
  if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then return; fi
  local made=/etc/apt/sources.list.d/marrowick-deb-src.sources
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && [ "$f" != "$made" ]; then sed 's/^Types:.*$/Types: deb-src/' "$f"; echo; fi
  done | "${sudo_cmd[@]}" tee "$made" >/dev/null
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/marrowick-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# apt-get source gives up when the archive lacks an upstream tarball's detached signature (.asc),
# although apt has fetched and checked every other file against the archive's index. Then the
# upstream tarball is unpacked here and Debian's patches applied in their order, as dpkg-source would.
unpack_without_signature() {
  local package=$1 version=$2 dir=$3
  local missing
  missing=$(grep -o 'Failed to fetch [a-z]*://[^ ]*' "$package.log" | grep -v '\.asc$' || true)
  [ -z "$missing" ] && grep -q 'Failed to fetch .*\.asc ' "$package.log" || return 1
  local base=${package}_${version%-*}
  base=${base/:/}
  local orig
  orig=$(ls "${base}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)
  [ -n "$orig" ] && [ -f "${package}_${version#*:}.debian.tar.xz" ] || return 1
  mkdir -p "$dir"
  tar -xf "$orig" -C "$dir" --strip-components=1 &&
    tar -xf "${package}_${version#*:}.debian.tar.xz" -C "$dir" || return 1
  if [ -f "$dir/debian/patches/series" ]; then
    local patch_name
    while read -r patch_name _; do
      case "$patch_name" in '' | '#'*) continue ;; esac
      patch -d "$dir" -p1 -s <"$dir/debian/patches/$patch_name" || return 1
    done <"$dir/debian/patches/series"
  fi
}

# Fetches and unpacks (with Debian's patches) the first pinned version of source package $1 that the
# archive serves into deps/src, and prints "VERSION DIR"; stops with one line when none is served.
fetch_source() {
  local package=$1
  shift
  local served
  served=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | tr '\n' ' ')
  mkdir -p "$deps/src"
  for version in "$@"; do
    [[ " $served " == *" $version "* ]] || continue
    local upstream=${version%-*}
    local dir="$deps/src/$package-${upstream#*:}"
    if [ -f "$dir/.fetched-$version" ] ||
      { rm -rf "$dir" && (cd "$deps/src" && apt-get source -qq "$package=$version" >"$package.log" 2>&1 ||
        unpack_without_signature "$package" "$version" "$dir") && touch "$dir/.fetched-$version"; }; then
      echo "$version $dir"
      return
    fi
  done
  echo "windows.sh: the archive serves none of the pinned versions of $package ($*); it lists: ${served:-nothing}. Pin one of those in scripts/windows.sh." >&2
  exit 1
}

# The sources' paths are written relative to deps/src (-ffile-prefix-map): libmpg123's messages name
# their source file (__FILE__), and the DLL is shipped, which should not carry this machine's folders.
cmake_library() {
  local name=$1 source=$2
  shift 2
  local flags="-ffile-prefix-map=$deps/src/="
  cmake -S "$source" -B "$deps/build/$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DMARROWICK_WINDOWS_DEPS="$prefix" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >"$deps/build-$name.log" 2>&1 &&
    cmake --build "$deps/build/$name" -j"$build_jobs" >>"$deps/build-$name.log" 2>&1 &&
    cmake --install "$deps/build/$name" >>"$deps/build-$name.log" 2>&1 || {
    echo "windows.sh: building $name for Windows failed; the end of $deps/build-$name.log:" >&2
    tail -n 30 "$deps/build-$name.log" >&2
    exit 1
  }
}

# Builds the libraries once; a stamp naming the versions keeps them until a pin changes, or the way
# they are built (recipe: raised with each change to cmake_library or the options below).
recipe=2
build_libraries() {
  add_source_lists
  local glfw glew png mpg
  glfw=$(fetch_source glfw3 "${pins_glfw3[@]}")
  glew=$(fetch_source glew "${pins_glew[@]}")
  png=$(fetch_source libpng1.6 "${pins_libpng1_6[@]}")
  mpg=$(fetch_source mpg123 "${pins_mpg123[@]}")
  local stamp="recipe=$recipe glfw3=${glfw%% *} glew=${glew%% *} libpng1.6=${png%% *} mpg123=${mpg%% *}"
  if [ -f "$deps/stamp" ] && [ "$(cat "$deps/stamp")" = "$stamp" ]; then return; fi
  echo "Building the Windows libraries from Debian's sources: $stamp"
  rm -rf "$deps/build" "$prefix" "$deps/stamp"
  mkdir -p "$prefix"
  cmake_library libpng "${png#* }" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
  cmake_library glfw "${glfw#* }" -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
    -DGLFW_BUILD_DOCS=OFF
  cmake_library glew "${glew#* }/build/cmake" -DBUILD_UTILS=OFF -DBUILD_SHARED_LIBS=OFF
  # libmpg123 is LGPL: it goes beside the program as its own DLL, which a viewer may replace.
  cmake_library mpg123 "${mpg#* }/ports/cmake" -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF
  cp "${mpg#* }/COPYING" "$prefix/COPYING.mpg123"
  echo "$stamp" >"$deps/stamp"
}

build_libraries

# The program and its tests, built with the libraries above: the "windows" preset
# (windows/CMakePresets.json), whose toolchain and library prefix are those above.
build="$top/marrowick"
cmake -S windows --preset windows "${compiler_launcher[@]}" >/dev/null
cmake --build "$build" -j"$build_jobs"
[ "$mode" = --build ] && exit 0

# Wine in a prefix of its own, made once, with its output quiet and its sound through PulseAudio only;
# one wineserver kept running for the whole run, so that each program starts quickly, and stopped at the end.
export WINEPREFIX="$top/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
fi
wineserver -p 2>/dev/null || true  # already running: that one serves
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's own services start with the first program of a session and keep its standard output open:
# started here, with nothing to hold, so that CTest sees each test's output end with the test.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true

if [ "$mode" = --test ]; then
  # The stills are compared with the Linux frame renderer's, built in build/ as scripts/test.sh builds it.
  scripts/setup.sh
  build_preset default marrowick-frames marrowick
  # A test that fails is run once more: Wine 8 now and then faults in a thread of its own while a
  # program that has returned 0 is torn down, and prints that on standard error (seen about 1 run in 5
  # of the window test at load 12-20). A fault of the show's would fail both runs.
  on_own_display ctest --test-dir "$build" -L windows --output-on-failure --repeat until-pass:2
fi

if [ "$mode" = --bench ]; then
  # Frames per second of both sequences: the Linux program and the Windows one under Wine, taking turns
  # on the same display for a few rounds, each printing the load average. Each Windows run has a Wine
  # session started on that display (one started without it gives full-screen programs 1024x768).
  samples=${MARROWICK_BENCH_SAMPLES:-40}
  rounds=${MARROWICK_BENCH_ROUNDS:-2}
  scripts/setup.sh
  build_preset default bench_frame_cost bench_heard_latency
  on_own_display bash -c '
    for round in $(seq "$1"); do
      echo "== round $round, Linux"
      build/bench/frame_cost/bench_frame_cost "$2"
      wineserver -k 2>/dev/null || true
      wineserver -w 2>/dev/null || true
      wineserver -p </dev/null >/dev/null 2>&1
      echo "== round $round, Windows under Wine"
      wine "$3" "$2"
    done' frames "$rounds" "$samples" "$build/bench_frame_cost.exe"
  # The heard position against the sound recorded from a private PulseAudio server's null sink: the
  # WASAPI output under Wine (its player cross-built) beside the Linux PulseAudio output, same server.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p </dev/null >/dev/null 2>&1
  echo "== heard latency; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  build/bench/heard_latency/bench_heard_latency --windows-player "$build/bench_heard_player.exe" \
    "${MARROWICK_BENCH_SECONDS:-12}" pulse:pulse pulse:wasapi
fi
