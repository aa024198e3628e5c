# shellcheck shell=bash
# What the scripts share, sourced by scripts/*.sh, tests/*.sh and windows/tests/*.sh:
#   . "$(dirname "$0")/lib.sh"          (from scripts/)
#   . "$root/scripts/lib.sh"            (from elsewhere, root being the checkout)
# It only defines: it changes no folder, sets no shell option and starts nothing.

marrowick_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The virtual display's screen: the show's 1280x720 window and stills, in 24-bit colour.
virtual_screen="-screen 0 1280x720x24"

# on_own_display COMMAND...: runs COMMAND on a fresh virtual display (Xvfb) of its own, which ends
# with it, so that its windows meet no other program's and take over nobody's screen.
on_own_display() {
  xvfb-run -a -s "$virtual_screen" "$@"
}

# on_display COMMAND...: runs COMMAND on the display there is, or on a virtual one when there is none.
on_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    on_own_display "$@"
  fi
}

# How many compilers a build runs at once: CMAKE_BUILD_PARALLEL_LEVEL when set, else one per core.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# ccache, where it is installed, for the cross builds (web, Windows), which are slow to compile.
# shellcheck disable=SC2034 # read by the scripts that source this file
compiler_launcher=()
if command -v ccache >/dev/null; then
  # shellcheck disable=SC2034
  compiler_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# build_preset PRESET [TARGET...]: configures this checkout with the preset PRESET of
# CMakePresets.json (quietly) and builds TARGET... (everything when none is named) in its folder.
build_preset() {
  local preset=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  (cd "$marrowick_root" && cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j"$build_jobs" "${targets[@]}")
}

# export_lines COMMAND...: runs COMMAND and exports each NAME=VALUE line that it prints; fails when
# COMMAND fails.
export_lines() {
  local lines line
  lines=$("$@") || return 1
  while IFS= read -r line; do
    [ -z "$line" ] || export "${line?}"
  done <<<"$lines"
}

# start_sound_server pulse|pipewire DIR: a private sound server with a null sink, everything of it
# in DIR (scripts/sound-server.sh); its environment is exported for the clients started after it.
# stop_sound_server DIR stops it by the process ids it kept.
start_sound_server() {
  export_lines "$marrowick_root/scripts/sound-server.sh" start "$1" "$2"
  unset PIPEWIRE_REMOTE
}
stop_sound_server() {
  "$marrowick_root/scripts/sound-server.sh" stop "$1"
}

# start_private_rtkit DIR: a private system bus with RTKit on it (scripts/private-rtkit.sh), its
# address exported (DBUS_SYSTEM_BUS_ADDRESS); stop_private_rtkit DIR stops its daemons.
start_private_rtkit() {
  export_lines "$marrowick_root/scripts/private-rtkit.sh" start "$1"
}
stop_private_rtkit() {
  "$marrowick_root/scripts/private-rtkit.sh" stop "$1"
}
