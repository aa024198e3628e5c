#!/bin/sh
# Runs a command as a process that may not have real-time priority: no CAP_SYS_NICE, an RLIMIT_RTPRIO
# of 0 and no system bus for RTKit, as an ordinary user on a machine without RTKit.
#   tests/without_realtime.sh COMMAND...
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
if [ "$(id -u)" -eq 0 ]; then
  exec setpriv --bounding-set -sys_nice prlimit --rtprio=0 "$@"
fi
exec prlimit --rtprio=0 "$@"
