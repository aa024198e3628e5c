#!/usr/bin/env bash
# Runs a command with a private system bus that has RTKit on it (scripts/private-rtkit.sh), and
# stops the bus and its daemons afterwards by their process ids, whatever the command did. The
# command gets DBUS_SYSTEM_BUS_ADDRESS and MARROWICK_TEST_RTKIT (the bus's folder), and runs refused
# real-time priority by the kernel (no CAP_SYS_NICE, RLIMIT_RTPRIO 0), so that only RTKit can grant it.
#   tests/with_private_rtkit.sh COMMAND...
# The daemons need root: for anyone else it exits with 77, which CTest counts as skipped.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "with_private_rtkit.sh: the private RTKit needs root" >&2
  exit 77
fi
. "$(dirname "$0")/../scripts/lib.sh"
dir=$(mktemp -d /tmp/marrowick-rtkit.XXXXXX)
cleanup() {
  stop_private_rtkit "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
start_private_rtkit "$dir"
[ -n "${DBUS_SYSTEM_BUS_ADDRESS:-}" ] || { echo "with_private_rtkit.sh: no bus" >&2; exit 1; }
export MARROWICK_TEST_RTKIT="$dir"
status=0
setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice prlimit --rtprio=0:0 -- "$@" || status=$?
if [ $status -ne 0 ]; then
  echo "with_private_rtkit.sh: RTKit's log:" >&2
  cat "$dir/rtkit.log" >&2
fi
exit $status
