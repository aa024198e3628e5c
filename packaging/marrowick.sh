#!/bin/sh
# The `marrowick` command: runs the show from the folder that holds its shaders/ and data/, which the
# program reads by paths relative to its working directory. Works wherever the tree was installed or
# unpacked, and through a symbolic link to this file.
here=$(dirname "$(readlink -f "$0")")
cd "$here/../share/marrowick" || exit 1
exec "$here/../libexec/marrowick/marrowick" "$@"
