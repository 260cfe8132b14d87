#!/usr/bin/env bash
# The Windows program's headless commands under Wine against the Linux build's stand-in data
# service on loopback, and the Linux program against the same service beside it. The simulated
# loggers' clock stands still, so both must leave the same documents and workbooks: the
# documents alike but for their line ends (CR LF on Windows), the workbooks alike cell by cell.
# Then the window on that store, drawn under Wine on Xvfb into BUILD/main-window.png.
#
# download.sh WINE PROGRAM.exe LINUX_BUILD BUILD, in the source tree (a CTest test of the
# Windows build, label windows-parity).
set -euo pipefail
shopt -s inherit_errexit
wine=$1 program=$2 native=$3 build=$4
source "$(dirname "$0")/wine.sh"
demo=$build/demo

# The demo account and its three subscriptions, then one download cycle: `demo_commands
# PROGRAM...` with the program's command (and its loader) as arguments.
demo_commands() {
  local run=("$@" --config "$demo/certs/lg4c-downloader.toml")
  echo field-pass-1 | "${run[@]}" account --email grower@example.org --name "Demo Grower" --company "Demo Farm" \
    --password-stdin
  echo north-logger | "${run[@]}" add 4C000123 --server default --retrieve all --password-stdin
  echo greenhouse-2 | "${run[@]}" add 4C000456 --server default --retrieve all --password-stdin
  echo orchard-east | "${run[@]}" add 4C000789 --server test --retrieve all --password-stdin
  "${run[@]}" download
}

# The Auto Import folder a program names in its `paths` output.
auto_import_folder() { "$@" --config "$demo/certs/lg4c-downloader.toml" paths | sed -n 's/^Auto Import folder: *//p' | tr -d '\r'; }

# The cells and formats of a workbook, as python3-xlrd reads them (the tests' reader).
workbook_dump() { /usr/bin/python3 tests/table/read_xls.py "$1" > "$2" || { log "xlrd cannot read $1"; return 1; }; }

# Every document and workbook of the Linux run has its twin in the Windows run: the one of the
# same logger and kind (their names differ in the time of the download).
compare_downloads() {
  local linux=$1 windows=$2 file name twins count=0
  for file in "$linux"/*.lgx "$linux"/*.xls; do
    [ -e "$file" ] || { log "the Linux program left no documents in $linux"; return 1; }
    name=$(basename "$file")
    twins=("$windows/${name%%-*}"-*."${name##*.}")
    [ ${#twins[@]} -eq 1 ] && [ -f "${twins[0]}" ] || { log "no single twin of $name in $windows"; return 1; }
    case $name in
      *.lgx) cmp -s "$file" <(tr -d '\r' < "${twins[0]}") || { log "$name differs beyond its line ends"; return 1; }
             [ "$(grep -c $'\r$' "${twins[0]}")" -eq "$(wc -l < "${twins[0]}")" ] ||
               { log "not every line of ${twins[0]} ends in CR LF"; return 1; } ;;
      # A workbook's title cell is its file name.
      *.xls) workbook_dump "$file" "$demo/linux.dump" && workbook_dump "${twins[0]}" "$demo/windows.dump" &&
               cmp -s "$demo/linux.dump" <(sed "s/$(basename "${twins[0]}")/$name/" "$demo/windows.dump") ||
               { log "the cells or formats of $name differ"; return 1; } ;;
    esac
    count=$((count + 1))
  done
  [ "$(ls "$windows" | wc -l)" -eq "$count" ] || { log "the Windows program left other files in $windows"; return 1; }
  log "$count documents and workbooks alike in $linux and $windows"
}

https_port=${LG4C_WINDOWS_DEMO_HTTPS_PORT:-18543} http_port=${LG4C_WINDOWS_DEMO_HTTP_PORT:-18180}
rm -rf "$demo" "$build/wine-demo" && mkdir -p "$demo"
tools/standin/make-test-certs.sh "$demo/certs" "$https_port" "$http_port" >/dev/null
# Both endpoints by host name: with the program's own bundle, Schannel matches the service's
# name against the certificate's DNS names only, never an address (127.0.0.1) against its IP names.
sed -i 's|^default_endpoint = "https://127.0.0.1:|default_endpoint = "https://localhost:|; s|^default_label = "127.0.0.1"|default_label = "localhost"|' \
  "$demo/certs/lg4c-downloader.toml"
now=$(( $(date +%s) - 946684800 ))  # orvaseconds: seconds since 2000-01-01 (UTC here)
"$native/tools/standin/orvane-standin" --cert "$demo/certs/server.crt" --key "$demo/certs/server.key" \
  --https-port "$https_port" --http-port "$http_port" --devices tools/standin/demo-devices.toml \
  --state "$demo/standin-state" --now "$now" --lifetime 900 > "$demo/standin.out" 2>&1 &
standin=$!
trap 'kill '"$standin"' 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q '^ready' "$demo/standin.out" && break; sleep 0.1; done
grep -q '^ready' "$demo/standin.out" || { cat "$demo/standin.out" >&2; log "the stand-in service did not start"; exit 1; }

log "the Linux program's download"
linux_program=$native/src/app/lg4c-downloader
(export XDG_DATA_HOME="$demo/linux/data" XDG_DOCUMENTS_DIR="$demo/linux/Documents"
 demo_commands "$linux_program" > "$demo/linux.out" 2>&1) || { cat "$demo/linux.out" >&2; exit 1; }
linux_folder=$(XDG_DATA_HOME="$demo/linux/data" XDG_DOCUMENTS_DIR="$demo/linux/Documents" \
  auto_import_folder "$linux_program")

log "the Windows program's download under Wine"
# The prefix's documents and data folders are the demo's own, as the tests' are (otherwise
# Wine links them to the build machine's user's folders).
use_test_wine "$build/wine-demo"
XDG_DATA_HOME=$("$wine" winepath -w "$demo/windows/data" 2>/dev/null)
XDG_DOCUMENTS_DIR=$("$wine" winepath -w "$demo/windows/Documents" 2>/dev/null)
export XDG_DATA_HOME XDG_DOCUMENTS_DIR
demo_commands "$wine" "$program" > "$demo/windows.out" 2>&1 ||
  { cat "$demo/windows.out" >&2; exit 1; }
windows_folder=$("$wine" winepath -u "$(auto_import_folder "$wine" "$program")" 2>/dev/null)
cat "$demo/windows.out"
compare_downloads "$linux_folder" "$windows_folder"
echo "Documents (.lgx) and workbooks (.xls) of the Windows program are in: $windows_folder"
draw_window --config "$demo/certs/lg4c-downloader.toml"
unset XDG_DATA_HOME XDG_DOCUMENTS_DIR
kill "$standin" 2>/dev/null || true
trap - EXIT
