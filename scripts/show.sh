#!/usr/bin/env bash
# Builds the show and runs it from the repository root (where it finds shaders/ and data/).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/setup.sh show
# The "show" preset: build/ as the tests have it, without the tests, tools and benchmarks, whose
# packages may not be installed.
build_preset show
exec build/marrowick
