#!/usr/bin/env bash
# The program's main job on a fresh Debian 12 machine: builds the downloader and the stand-in
# data service, starts the service on loopback with three simulated loggers, registers a demo
# account, subscribes to the loggers (one on the test endpoint), runs one download cycle and
# shows where the documents and workbooks are. Then it opens the program's window on the same
# store (with a display), or writes a picture of that window into build/demo/main-window.png
# (without one, drawn on a virtual X server). A second run downloads only what is new.
#
# Everything lives in build/demo (or $LG4C_DEMO_DIR): the program's store and log, the Auto
# Import folder, the service's state. Ports: $LG4C_DEMO_HTTPS_PORT (18443), $LG4C_DEMO_HTTP_PORT (18080).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLG4C_RELEASE=ON -DLG4C_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target lg4c-downloader orvane-standin

demo=${LG4C_DEMO_DIR:-$PWD/build/demo}
https_port=${LG4C_DEMO_HTTPS_PORT:-18443}
http_port=${LG4C_DEMO_HTTP_PORT:-18080}
program="$PWD/$build/src/app/lg4c-downloader"
standin="$PWD/$build/tools/standin/orvane-standin"
mkdir -p "$demo"
if ! grep -qs "127.0.0.1:$https_port\"" "$demo/certs/lg4c-downloader.toml"; then
  rm -rf "$demo/certs"
  tools/standin/make-test-certs.sh "$demo/certs" "$https_port" "$http_port"
fi

# The demo's own folders, so that nothing of the real user's is touched.
export XDG_DATA_HOME="$demo/data" XDG_DOCUMENTS_DIR="$demo/Documents"
run() { "$program" --config "$demo/certs/lg4c-downloader.toml" "$@"; }

"$standin" --cert "$demo/certs/server.crt" --key "$demo/certs/server.key" --https-port "$https_port" \
  --http-port "$http_port" --devices tools/standin/demo-devices.toml --state "$demo/standin-state" \
  --lifetime 3600 > "$demo/standin.out" 2>&1 &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q '^ready' "$demo/standin.out" && break; sleep 0.1; done
grep -q '^ready' "$demo/standin.out" || { cat "$demo/standin.out"; echo "the stand-in service did not start" >&2; exit 1; }
echo "Stand-in data service: https://127.0.0.1:$https_port (web site http://127.0.0.1:$http_port)"

if ! run list | grep -q 4C000123; then
  echo field-pass-1 | run account --email grower@example.org --name "Demo Grower" --company "Demo Farm" --password-stdin
  echo north-logger | run add 4C000123 --server default --retrieve all --password-stdin
  echo greenhouse-2 | run add 4C000456 --server default --retrieve all --password-stdin
  echo orchard-east | run add 4C000789 --server test --retrieve all --password-stdin
fi
run list
status=0
run download || status=$?

folder="$demo/Documents/AQVIO Plotwell/Auto Import"
echo
echo "Documents (.lgx) and workbooks (.xls) are in: $folder"
ls -l "$folder"
echo "The program's log: $demo/data/Orvane/LG4CDownloader/default.log"

# The window on the demo's store: the three subscriptions with their last download.
window_status=0
echo
echo "The window: with \"Start downloads automatically on startup\" on (Settings > Preferences; on at first),"
echo "it downloads once more before it shows, and its list shows that download and the scans new since."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the program's window on the demo's store; the demo ends when you close it."
  run || window_status=$?
else
  picture="$demo/main-window.png"
  rm -f "$picture"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --config "$demo/certs/lg4c-downloader.toml" \
    --screenshot "$picture" || window_status=$?
  if [ $window_status -eq 0 ]; then
    echo "No display here: a picture of the program's window is in $picture"
  else
    echo "No display here, and the picture of the program's window could not be made (status $window_status)" >&2
  fi
fi
[ $status -ne 0 ] || status=$window_status
exit $status
