#!/usr/bin/env bash
# Installs the Debian packages that are missing: `scripts/setup.sh show` those that building and
# running the show needs (scripts/show.sh); `scripts/setup.sh` or `scripts/setup.sh all` those and the
# ones that the tests, fuzzing, memory checks and content tools need too (scripts/test.sh);
# `scripts/setup.sh --these PACKAGE...` the packages named.
set -euo pipefail

show_packages=(
  # build
  cmake g++ make pkg-config
  # the show's libraries, and Mesa's GL drivers
  libglfw3-dev libglew-dev libpng-dev zlib1g-dev libmpg123-dev libgl1-mesa-dri
  # the show's sound outputs: PipeWire, PulseAudio, ALSA; D-Bus, to ask RTKit for real-time priority
  libpipewire-0.3-dev libpulse-dev libasound2-dev libdbus-1-dev
)

test_packages=(
  # tests and benchmarks (stress-ng loads the machine beside the sound dropout benchmark)
  libgtest-dev libgmock-dev libbenchmark-dev stress-ng
  # private sound servers for the audio-server tests and the latency benchmark, their client tools
  # (pactl, parecord) and ALSA's pulse plugin
  pulseaudio pipewire pipewire-pulse wireplumber dbus pulseaudio-utils libasound2-plugins
  # the real-time tests' private system bus: RTKit and the polkit daemon it asks
  rtkit polkitd
  # a display for the tests, and keys sent to it
  xvfb xauth xdotool
  # content tools: the music encoder, the text renderer and its font, clang for fuzzing,
  # the OBJ benchmark's reference reader, audio and video checks
  libmp3lame-dev libfreetype-dev fonts-dejavu-core clang libclang-rt-14-dev libtinyobjloader-dev sox ffmpeg
  # the soundtrack's loudness and true-peak meter, and its onset detector
  libebur128-dev libaubio-dev
  # memory checks of rendered frames
  valgrind
  # the web build's PNG reader and the shader dialect checks, tested on the desktop
  libstb-dev glslang-tools
)

case "${1:-all}" in
  show) packages=("${show_packages[@]}") ;;
  all) packages=("${show_packages[@]}" "${test_packages[@]}") ;;
  # The other commands' own packages (scripts/web.sh, scripts/release.sh).
  --these) shift; packages=("$@") ;;
  *) echo "usage: scripts/setup.sh [show | all | --these PACKAGE...]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Several scripts may install at once (a build beside a test run): wait for the package lock.
apt_wait=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update -qq
"${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
