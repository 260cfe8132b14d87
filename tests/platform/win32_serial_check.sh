#!/usr/bin/env bash
# Runs win32_serial_check.exe under Wine once per case, each against a stand-in logger of its own
# whose pseudo-terminal the test's Wine prefix links as COM5.
#   win32_serial_check.sh WINE CHECK_EXE STANDIN_LOGGER WORK_FOLDER
set -uo pipefail
wine=$1 check=$2 logger=$3 work=$4
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$wine")/wineserver
mkdir -p "$work"
[ -d "$WINEPREFIX/dosdevices" ] || "$wine" wineboot -i > "$work/wineboot.out" 2>&1 || { cat "$work/wineboot.out"; exit 1; }
failed=0
for name in answer silent trickle deaf hang-up; do
  fault=()
  [ "$name" != answer ] && fault=(--fault "$name-after=get -ver")
  "$logger" --link "$WINEPREFIX/dosdevices/com5" "${fault[@]}" > "$work/logger.out" 2>&1 &
  pid=$!
  for _ in $(seq 50); do grep -q '^ready' "$work/logger.out" && break; sleep 0.1; done
  "$wine" "$check" "$name" 2> "$work/$name.err" | tr -d '\r' || failed=1
  "$wineserver" -w
  kill "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
done
exit $failed
