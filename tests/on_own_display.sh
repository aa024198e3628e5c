#!/usr/bin/env bash
# Runs a command on a fresh virtual display of its own (Xvfb, 1280x720), which ends with it: how the
# tests that open windows get their display (scripts/lib.sh, on_own_display).
#   tests/on_own_display.sh COMMAND...
set -euo pipefail
. "$(dirname "$0")/../scripts/lib.sh"
on_own_display "$@"
