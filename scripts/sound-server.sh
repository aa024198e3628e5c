#!/usr/bin/env bash
# Starts or stops a private sound server with a null sink, for the audio tests and the latency
# benchmark. Everything lives in DIR (a fresh folder): sockets, state, configuration, the log. It
# never touches a server that a user runs: the user's runtime folder, sockets and settings are not used.
#   scripts/sound-server.sh start pulse|pipewire DIR   # prints the environment for clients (NAME=VALUE lines)
#   scripts/sound-server.sh stop DIR                   # stops it by the process ids it kept
# pulseaudio refuses root unless told which mode: as root it runs with --system=no, which it allows
# with a warning. Both servers ask for real-time scheduling as they do on a desktop (PulseAudio's
# realtime and high-priority, PipeWire's real-time module): granted where the system lets the
# caller have it (root, CAP_SYS_NICE, RLIMIT_RTPRIO), else they run as ordinary threads. PipeWire runs under dbus-run-session, with wireplumber (which adds a null sink when
# there is no card) and pipewire-pulse.
set -euo pipefail

command=${1:-}
case "$command" in
start)
  kind=${2:?pulse or pipewire}
  dir=$(realpath -m "${3:?a folder}")
  mkdir -p "$dir"
  chmod 700 "$dir"
  server_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u PULSE_SERVER -u PIPEWIRE_REMOTE
    HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
    XDG_CACHE_HOME="$dir/cache")
  case "$kind" in
  pulse)
    cat >"$dir/pulse.pa" <<PA
load-module module-null-sink sink_name=marrowick_null rate=48000
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
set-default-sink marrowick_null
PA
    "${server_env[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
      --realtime=yes --high-priority=yes \
      -F "$dir/pulse.pa" >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pids"
    socket="$dir/native"
    ;;
  pipewire)
    cat >"$dir/run.sh" <<'RUN'
#!/bin/sh
# Runs under dbus-run-session: the three servers, stopped together when this script gets TERM.
pipewire & pw=$!
while [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do sleep 0.05; done
wireplumber & wp=$!
pipewire-pulse & pp=$!
echo "$pw $wp $pp" >"$XDG_RUNTIME_DIR/server-pids"
trap 'kill $pp $wp $pw 2>/dev/null; wait; exit 0' TERM
wait
RUN
    chmod +x "$dir/run.sh"
    "${server_env[@]}" dbus-run-session -- "$dir/run.sh" >"$dir/server.log" 2>&1 &
    socket="$dir/pulse/native"
    ;;
  *)
    echo "sound-server.sh: unknown server '$kind' (pulse or pipewire)" >&2
    exit 2
    ;;
  esac
  # Ready when a client can see the null sink.
  for _ in $(seq 100); do
    if [ "$kind" = pipewire ] && [ -f "$dir/server-pids" ] && [ ! -f "$dir/pids" ]; then
      cp "$dir/server-pids" "$dir/pids"
    fi
    if [ -S "$socket" ] && PULSE_SERVER="unix:$socket" pactl list short sinks 2>/dev/null | grep -q null; then
      break
    fi
    sleep 0.1
  done
  if ! PULSE_SERVER="unix:$socket" pactl list short sinks 2>/dev/null | grep -q null; then
    echo "sound-server.sh: the $kind server in $dir did not start; its log:" >&2
    cat "$dir/server.log" >&2
    "$0" stop "$dir"
    exit 1
  fi
  echo "XDG_RUNTIME_DIR=$dir"
  echo "PULSE_SERVER=unix:$socket"
  ;;
stop)
  "$(dirname "$0")/stop-pids.sh" "${2:?a folder}"
  ;;
*)
  echo "usage: sound-server.sh start pulse|pipewire DIR | stop DIR" >&2
  exit 2
  ;;
esac
