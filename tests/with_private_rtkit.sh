#!/usr/bin/env bash
# Runs a command with a private system bus that has RTKit on it, as a desktop has, and stops them
# afterwards by their process ids, whatever the command did. The bus (dbus-daemon, with a
# configuration of its own), the polkit daemon that RTKit asks, and rtkit-daemon all run on a
# socket in a fresh folder; the machine's own system bus is never used. The command gets
# DBUS_SYSTEM_BUS_ADDRESS and MARROWICK_TEST_RTKIT (the folder), and runs refused real-time
# priority by the kernel (no CAP_SYS_NICE, RLIMIT_RTPRIO 0), so that only RTKit can grant it.
#   tests/with_private_rtkit.sh COMMAND...
# The daemons need root (RTKit sets other processes' scheduling, polkitd runs as its own user):
# for anyone else it exits with 77, which CTest counts as skipped.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "with_private_rtkit.sh: the private RTKit needs root" >&2
  exit 77
fi
rtkit=/usr/libexec/rtkit-daemon
polkitd=/usr/lib/polkit-1/polkitd
for program in "$rtkit" "$polkitd" /usr/bin/dbus-daemon /usr/bin/dbus-send /usr/bin/setpriv /usr/bin/prlimit; do
  [ -x "$program" ] || { echo "with_private_rtkit.sh: no $program (scripts/setup.sh installs it)" >&2; exit 1; }
done

dir=$(mktemp -d /tmp/marrowick-rtkit.XXXXXX)
pids=()
cleanup() {
  if [ ${#pids[@]} -gt 0 ]; then
    kill "${pids[@]}" 2>/dev/null || true
    for _ in $(seq 50); do
      alive=0
      for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
      [ $alive = 0 ] && break
      sleep 0.1
    done
    [ $alive = 0 ] || kill -9 "${pids[@]}" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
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
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus_socket"
for _ in $(seq 50); do
  [ -S "$dir/system_bus_socket" ] && break
  sleep 0.1
done

"$polkitd" --no-debug >"$dir/polkitd.log" 2>&1 &
pids+=($!)
# RTKit limits the size of the files it writes to 0: its log goes through a pipe.
"$rtkit" --stderr --no-canary 2> >(cat >"$dir/rtkit.log") &
pids+=($!)

has_owner() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}
ready=0
for _ in $(seq 100); do
  if has_owner org.freedesktop.RealtimeKit1 && has_owner org.freedesktop.PolicyKit1; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ $ready = 0 ]; then
  echo "with_private_rtkit.sh: RTKit or polkitd did not come up on the private bus; their logs:" >&2
  cat "$dir/bus.log" "$dir/polkitd.log" "$dir/rtkit.log" >&2
  exit 1
fi

export MARROWICK_TEST_RTKIT="$dir"
status=0
setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice prlimit --rtprio=0:0 -- "$@" || status=$?
if [ $status -ne 0 ]; then
  echo "with_private_rtkit.sh: RTKit's log:" >&2
  cat "$dir/rtkit.log" >&2
fi
exit $status
