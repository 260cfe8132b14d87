#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything with AddressSanitizer and UBSan, and runs
# every test. The sanitizer build uses clang, which compiles it in two thirds of GCC's time (the
# Release, package and Windows builds keep GCC). Each test of windows starts an X server of its
# own, so CTest runs them side by side, twice as many tests as there are cores (most of them wait).
# The fuzzers run for a short while here; scripts/fuzz.sh gives them a long run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=build/test
# A folder configured with another compiler is made anew: CMake cannot change it in place.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLG4C_SANITIZE=ON -DLG4C_BUILD_BENCH=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DLG4C_FUZZ_SECONDS=10 >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$(( $(nproc) * 2 ))"
