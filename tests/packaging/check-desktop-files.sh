#!/usr/bin/env bash
# The desktop's files of the program, as the desktop's own tools read them: the menu entry, the
# AppStream metadata, the manual page, and the data documents' type in a temporary XDG tree,
# where x.lgx must resolve to the program's type and that type open with the program.
# Usage: check-desktop-files.sh SOURCE_DIR BUILD_DIR (the folder packaging/linux builds into)
set -euo pipefail
source_dir=$1/packaging/linux
built=$2
app=com.orvane.LG4CDownloader
type=application/x-orvane-lgx
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Errors and warnings fail; hints are shown (two main categories, Science and Utility, are meant).
report=$(desktop-file-validate "$source_dir/$app.desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || echo "$report"
! grep -qE ': (error|warning):' <<<"$report" || fail "desktop-file-validate: $report"
appstreamcli validate --no-net --pedantic "$built/$app.metainfo.xml" || fail "appstreamcli validate"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$built/lg4c-downloader.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"
for unit in "$built/lg4c-download.service" "$source_dir/lg4c-download.timer"; do
  grep -q '^Documentation=man:lg4c-downloader(1)$' "$unit" || fail "$unit names no manual page"
done
grep -q "^ExecStart=/.*/lg4c-downloader download$" "$built/lg4c-download.service" || fail "the service runs no download"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/data/mime/packages" "$tree/data/applications" "$tree/config" "$tree/files"
cp "$source_dir/$app.mime.xml" "$tree/data/mime/packages/$app.xml"
cp "$source_dir/$app.desktop" "$tree/data/applications/"
export XDG_DATA_HOME=$tree/data XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=$tree/config XDG_CURRENT_DESKTOP=X-Generic
unset DISPLAY WAYLAND_DISPLAY
update-mime-database "$tree/data/mime"
update-desktop-database "$tree/data/applications"

# name -> the type it must resolve to
while read -r name expected; do
  printf '<?xml version="1.0"?>\n<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format="1.0"/>\n' > "$tree/files/$name"
  found=$(xdg-mime query filetype "$tree/files/$name")
  [ "$found" = "$expected" ] || fail "xdg-mime query filetype $name: $found, not $expected"
done <<TABLE
x.lgx $type
NORTH.LGX $type
x.lgz $type
x.xml application/xml
TABLE
found=$(xdg-mime query default "$type")
[ "$found" = "$app.desktop" ] || fail "xdg-mime query default $type: '$found', not $app.desktop"

[ "$failures" -eq 0 ] && echo "desktop files: all checks passed"
exit "$failures"
