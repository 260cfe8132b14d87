#!/usr/bin/env bash
# Runs the three fuzzers (document conversion, document loader, serial framing) for a long while
# each, in the test build: `bash scripts/fuzz.sh [SECONDS]` (default 600). Their corpora grow in
# the build folder, so a later run starts where this one ended.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
bash scripts/install-deps.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLG4C_SANITIZE=ON -DLG4C_BUILD_BENCH=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DLG4C_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -L fuzz -j 3
