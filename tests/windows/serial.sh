#!/usr/bin/env bash
# The Windows program's logger commands under Wine against the Linux build's stand-in logger on
# a pseudo-terminal, which a Wine prefix of the test's own links as COM5 (a link in its
# dosdevices folder), beside the Linux program's commands against the same logger: what the
# logger tells both must read alike. Wine describes no COM port through SetupAPI (nor a linked
# one in HARDWARE\DEVICEMAP\SERIALCOMM), so the Windows program lists the port because it can
# open it, by its name alone.
#
# serial.sh WINE PROGRAM.exe LINUX_BUILD BUILD, in the source tree (a CTest test of the Windows
# build, label windows-parity).
set -euo pipefail
shopt -s inherit_errexit
wine=$1 program=$2 native=$3 build=$4
source "$(dirname "$0")/wine.sh"
serial=$build/serial
serial_port=COM5
# A zone without daylight saving, written as both C runtimes read TZ (a Linux zone name such as
# Europe/Berlin reads as UTC to the Windows one): the logger's clock is local time.
serial_zone=EAT-3
# The logger's clock (orvaseconds, local time), a minute after a full hour: its hourly records
# stay the same for the rest of the hour, whatever the time of the run.
serial_clock=850003260
serial_records=2000
logger_pid=

# A stand-in logger linked as the prefix's COM5: `start_logger OPTION...`.
start_logger() {
  TZ=$serial_zone "$native/tools/standin-logger/orvane-standin-logger" --link "$WINEPREFIX/dosdevices/${serial_port,,}" \
    --records "$serial_records" --interval 3600 --clock "$serial_clock" "$@" > "$serial/logger.out" 2>&1 &
  logger_pid=$!
  for _ in $(seq 50); do grep -q '^ready' "$serial/logger.out" && return 0; sleep 0.1; done
  cat "$serial/logger.out" >&2; log "the stand-in logger did not start"; exit 1
}

# The prefix's processes end before the logger: its terminal's hang-up reaches the wineserver.
stop_logger() {
  "$wineserver" -w
  kill "$logger_pid" 2>/dev/null || true
  wait "$logger_pid" 2>/dev/null || true
}

# `logger_command SYSTEM NAME ARGUMENT...`: the logger command of the Linux program (SYSTEM
# linux, the port by its link) or of the Windows program under Wine (windows, the port by its
# Windows name), its output into $serial/SYSTEM-NAME.txt (CR LF made LF), its messages into
# SYSTEM-NAME.err; a failure ends the stage with them.
logger_command() {
  local system=$1 name=$2; shift 2
  local out=$serial/$system-$name.txt run
  if [ "$system" = linux ]; then
    run=("$native/src/app/lg4c-downloader" logger "$@" --port "$WINEPREFIX/dosdevices/${serial_port,,}")
  else
    run=("$wine" "$program" logger "$@" --port "$serial_port")
  fi
  if ! TZ=$serial_zone "${run[@]}" 2> "$serial/$system-$name.err" | tr -d '\r' > "$out"; then
    cat "$out" "$serial/$system-$name.err" >&2
    log "the $system program's logger $* failed"; exit 1
  fi
}

# Both programs' outputs of one command must be alike (and not empty).
same_output() {
  local name=$1
  [ -s "$serial/linux-$name.txt" ] || { log "logger $name printed nothing"; exit 1; }
  cmp -s "$serial/linux-$name.txt" "$serial/windows-$name.txt" ||
    { diff "$serial/linux-$name.txt" "$serial/windows-$name.txt" >&2; log "logger $name differs"; exit 1; }
}

# The logger's clock less this computer's, as `logger time` printed it, within a second of 0.
clock_in_step() {
  local difference
  difference=$(sed -n 's/^Difference: *\([-+][0-9]*\) s$/\1/p' "$1")
  [ -n "$difference" ] && [ "${difference#[-+]}" -le 1 ] || { cat "$1" >&2; log "the logger's clock is off in $1"; exit 1; }
}

rm -rf "$serial" && mkdir -p "$serial"
use_wine "$build/wine-serial"
start_logger
trap 'kill "$logger_pid" 2>/dev/null || true' EXIT

log "the logger commands of both programs on $serial_port"
TZ=$serial_zone "$wine" "$program" logger ports 2> "$serial/windows-ports.err" |
  tr -d '\r' > "$serial/windows-ports.txt" || { cat "$serial/windows-ports.err" >&2; log "logger ports failed"; exit 1; }
grep -qx "$(( ${serial_port#COM} - 1 ))  $serial_port" "$serial/windows-ports.txt" ||
  { cat "$serial/windows-ports.txt" >&2; log "the Windows program does not list $serial_port"; exit 1; }
# A port that does not exist: no device (exit code 3), as on Linux.
status=0
"$wine" "$program" logger info --port COM200 > /dev/null 2>&1 || status=$?
[ $status -eq 3 ] || { log "logger info on a port that does not exist ended with $status, not 3"; exit 1; }

for system in linux windows; do
  logger_command "$system" info info
  sed -i '/^Logger time:/d' "$serial/$system-info.txt"  # read a moment apart
  logger_command "$system" dump dump
  logger_command "$system" dump-from dump --from 1500
  logger_command "$system" gsm gsm
done
same_output info
same_output dump-from
same_output gsm
# The Windows program's dump goes into a file as well.
logger_command windows dump-file dump --out "$("$wine" winepath -w "$serial/windows.csv" 2>/dev/null)"
cmp -s "$serial/linux-dump.txt" "$serial/windows.csv" || { log "the Windows program's dump file differs"; exit 1; }
same_output dump
[ "$(wc -l < "$serial/linux-dump.txt")" -eq $((serial_records + 1)) ] || { log "the dump is not $serial_records records"; exit 1; }
# Each program sets the logger's clock, and the other finds it in step with this computer.
logger_command windows set-time time --set
logger_command linux time time
clock_in_step "$serial/linux-time.txt"
logger_command linux set-time time --set
logger_command windows time time
clock_in_step "$serial/windows-time.txt"
stop_logger

log "a dump of the Windows program whose packets come corrupt and are asked for again"
start_logger --fault corrupt-once=2 --fault corrupt-once=9
logger_command windows repaired-dump dump
cmp -s "$serial/linux-dump.txt" "$serial/windows-repaired-dump.txt" || { log "the repaired dump differs"; exit 1; }
stop_logger
trap - EXIT
log "the Windows program's logger commands read alike: $(grep -c . "$serial/windows-info.txt") lines of info," \
  "$serial_records records, the GSM test, both clocks set"
