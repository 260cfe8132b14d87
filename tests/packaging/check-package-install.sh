#!/usr/bin/env bash
# Installs the Debian package on this machine, checks it as a user meets it (--version, the manual
# page, the menu entry, AppStream metadata and user units as the desktop's and systemd's tools read
# the installed files, the window drawn on a virtual X server, a data document made into its
# workbook, the file type opening with the program), removes and purges the package and checks that nothing is left outside the user's own
# folders. Run as root, on a machine where the package is not installed. Exits non-zero on any failure.
# Usage: check-package-install.sh PACKAGE.deb [WINDOW.png]   (WINDOW.png: where to keep the window's picture)
set -euo pipefail
package=$(realpath "$1")
name=$(dpkg-deb -f "$package" Package)
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
  echo "check-package-install: $name is installed already; remove it first" >&2
  exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Every path of the system, without the users' folders, the scratch folders, the logs, the caches
# (where other work on this machine writes too) and apt's lists; with the contents of the desktop
# caches that dpkg's triggers rewrite.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /var/tmp \
    -o -path /work -o -path /root -o -path /home -o -path /var/log -o -path /var/cache \
    -o -path /var/lib/apt \) -prune -o -print | sort
  md5sum /usr/share/applications/mimeinfo.cache /usr/share/mime/globs2 /usr/share/mime/types 2>/dev/null || true
}
snapshot > "$home/before.txt"

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null
status=0
fail() { echo "FAILED: $*" >&2; status=1; }
version=$(/usr/bin/lg4c-downloader --version) || fail "--version"
echo "installed: $version"
[ "$version" = "LG4C Downloader $(dpkg-deb -f "$package" Version)" ] || fail "--version says '$version'"
page=$(man -w lg4c-downloader) || fail "man lg4c-downloader finds no page"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"
app=com.orvane.LG4CDownloader
report=$(desktop-file-validate "/usr/share/applications/$app.desktop" 2>&1) || fail "desktop-file-validate: $report"
! grep -qE ': (error|warning):' <<<"$report" || fail "desktop-file-validate: $report"
appstreamcli validate --no-net --pedantic "/usr/share/metainfo/$app.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
# As the user's systemd reads the units (it needs a runtime folder of its own).
units=(/usr/lib/systemd/user/lg4c-download.service /usr/lib/systemd/user/lg4c-download.timer)
mkdir -m 700 "$home/runtime"
report=$(XDG_RUNTIME_DIR=$home/runtime systemd-analyze --user verify "${units[@]}" 2>&1) ||
  fail "systemd-analyze verify: $report"
# The program as a user runs it, its own folders in the scratch home as they would be in theirs.
mkdir -p "$home/user" "$home/documents"
as_user() {
  HOME=$home/user XDG_DATA_HOME=$home/user/.local/share XDG_CONFIG_HOME=$home/user/.config \
    XDG_CACHE_HOME=$home/user/.cache XDG_DOCUMENTS_DIR=$home/user/Documents "$@"
}
# A first start: the empty list, and the status bar saying to register the account.
as_user xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/lg4c-downloader --screenshot "$home/window.png" ||
  fail "the installed program's window"
[ -s "$home/window.png" ] || fail "no picture of the window"
# A data document made into a workbook beside it: the sensor library and the workbook writer work
# as installed.
cp "$(dirname "$0")/../data/lgx/typical_20.lgx" "$home/documents/North Field.lgx"
as_user /usr/bin/lg4c-downloader process "$home/documents/North Field.lgx" >/dev/null ||
  fail "the installed program's process command"
# Every workbook of this kind starts with the compound document signature.
[ "$(head -c 8 "$home/documents/North Field.xls" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = d0cf11e0a1b11ae1 ] ||
  fail "no workbook beside the processed document"
[ -z "${2:-}" ] || cp "$home/window.png" "$2"
echo "x" > "$home/x.lgx"
[ "$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query filetype "$home/x.lgx")" = application/x-orvane-lgx ] ||
  fail "the installed file type"
[ "$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default application/x-orvane-lgx)" = com.orvane.LG4CDownloader.desktop ] ||
  fail "the file type does not open with the program"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$name" >/dev/null
# A package without configuration files is gone after the removal; purge whatever dpkg still keeps.
dpkg --purge "$name" >/dev/null 2>&1
dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -qv "not-installed" && fail "dpkg still knows $name after the purge"
snapshot > "$home/after.txt"
if ! diff "$home/before.txt" "$home/after.txt"; then
  fail "the system differs after the removal (< before, > after)"
fi
[ "$status" -eq 0 ] && echo "installed, ran, removed and purged: nothing left behind"
exit "$status"
