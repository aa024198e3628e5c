#!/usr/bin/env bash
# Builds the show and runs it from the repository root (where it finds shaders/ and data/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh show
# The same build type as the tests, so that running the show after the tests rebuilds nothing; the
# tests, tools and benchmarks are left out, since their packages may not be installed.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARROWICK_SHOW_ONLY=ON >/dev/null
cmake --build build -j"$(nproc)" --target marrowick
exec build/marrowick
