#!/usr/bin/env bash
# Installs dist/'s Debian package on this machine with apt-get, runs `marrowick` from the home folder
# on a virtual display of its own (a still of the running show goes to /tmp/marrowick-installed.png),
# ends it with Escape, then purges the package and checks that none of its files is left behind.
# It changes the machine (root or sudo), so no test runs it; scripts/release.sh makes the package.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
version=$(sed -n 's/^project(marrowick VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="$PWD/dist/marrowick_${version}_amd64.deb"
[ -f "$deb" ] || { echo "try-install: no $deb (scripts/release.sh makes it)"; exit 1; }
if dpkg-query -W -f='${Status}' marrowick 2>/dev/null | grep -q "install ok installed"; then
  echo "try-install: marrowick is installed already; this check wants to install and remove it itself"
  exit 1
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

"${sudo_cmd[@]}" apt-get install -y -qq "$deb"
files=$(mktemp)
trap 'rm -f "$files"' EXIT
dpkg -L marrowick > "$files"
echo "installed $(wc -l < "$files") paths; marrowick is $(command -v marrowick)"

run_show='
cd "$HOME"
marrowick > /tmp/marrowick-installed.out 2>&1 &
pid=$!
# One search on one connection: see tests/show_on_sound_server.sh.
window=$(timeout 60 xdotool search --sync --onlyvisible --pid $pid --name "^Marrowick$" 2>/dev/null | head -1)
[ -n "$window" ] || { echo "no window"; kill $pid; exit 1; }
echo "run from $(pwd): the program runs in $(readlink /proc/$pid/cwd) as $(readlink /proc/$pid/exe)"
sleep 5
ffmpeg -loglevel error -y -f x11grab -video_size 1280x720 -i "$DISPLAY" -frames:v 1 /tmp/marrowick-installed.png
xdotool windowfocus "$window" key Escape
wait $pid && status=0 || status=$?
echo "Escape: exit status $status; output: [$(cat /tmp/marrowick-installed.out)]"
exit $status'
status=0
on_own_display sh -c "$run_show" || status=$?

"${sudo_cmd[@]}" apt-get purge -y -qq marrowick
left=0
while read -r path; do
  [ "$path" = /. ] || [ ! -e "$path" ] && continue
  # A folder that other packages own as well stays.
  [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
  echo "left behind: $path"
  left=1
done < "$files"
[ $left -eq 0 ] && echo "purged: none of the package's $(wc -l < "$files") paths is left but shared folders"
exit $(( status | left ))
