#!/usr/bin/env bash
# Builds the show and runs it from the repository root (where it finds shaders/ and data/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target marrowick
exec build/marrowick
