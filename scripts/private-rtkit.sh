#!/usr/bin/env bash
# Starts or stops a private system bus with RTKit on it, as a desktop has, for the real-time tests
# and the dropout benchmark: dbus-daemon with a configuration of its own, the polkit daemon that
# RTKit asks, and rtkit-daemon, all on a socket in DIR (a fresh folder). The machine's own system
# bus is never used.
#   scripts/private-rtkit.sh start DIR   # prints DBUS_SYSTEM_BUS_ADDRESS=... for the clients
#   scripts/private-rtkit.sh stop DIR    # stops them by the process ids it kept
# The daemons need root (RTKit sets other processes' scheduling, polkitd runs as its own user).
# polkit grants RTKit's requests to root, and to a user only in a login session.
set -euo pipefail

command=${1:-}
case "$command" in
start)
  dir=$(realpath -m "${2:?a folder}")
  rtkit=/usr/libexec/rtkit-daemon
  polkitd=/usr/lib/polkit-1/polkitd
  for program in "$rtkit" "$polkitd" /usr/bin/dbus-daemon /usr/bin/dbus-send; do
    [ -x "$program" ] || { echo "private-rtkit.sh: no $program (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "private-rtkit.sh: RTKit's daemons need root" >&2; exit 1; }
  mkdir -p "$dir"
  # polkitd runs as its own user, and reaches the socket through the folder.
  chmod 755 "$dir"
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  # Started apart from the caller's output, which is read to its end.
  dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile </dev/null >"$dir/bus.log" 2>&1 &
  echo $! >"$dir/pids"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus_socket"
  for _ in $(seq 50); do
    [ -S "$dir/system_bus_socket" ] && break
    sleep 0.1
  done
  "$polkitd" --no-debug </dev/null >"$dir/polkitd.log" 2>&1 &
  echo $! >>"$dir/pids"
  # RTKit limits the size of the files it writes to 0: its log goes through a pipe.
  "$rtkit" --stderr --no-canary </dev/null >/dev/null 2> >(cat >"$dir/rtkit.log") &
  echo $! >>"$dir/pids"
  has_owner() {
    dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
  }
  for _ in $(seq 100); do
    has_owner org.freedesktop.RealtimeKit1 && has_owner org.freedesktop.PolicyKit1 && break
    sleep 0.1
  done
  if ! has_owner org.freedesktop.RealtimeKit1 || ! has_owner org.freedesktop.PolicyKit1; then
    echo "private-rtkit.sh: RTKit or polkitd did not come up on the bus in $dir; their logs:" >&2
    cat "$dir/bus.log" "$dir/polkitd.log" "$dir/rtkit.log" >&2
    "$0" stop "$dir"
    exit 1
  fi
  echo "DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS"
  ;;
stop)
  "$(dirname "$0")/stop-pids.sh" "${2:?a folder}"
  ;;
*)
  echo "usage: private-rtkit.sh start DIR | stop DIR" >&2
  exit 2
  ;;
esac
