#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLG4C_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target lg4c-downloader

program="$build/src/app/lg4c-downloader"
"$program" --version
"$program" paths
