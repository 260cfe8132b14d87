#!/usr/bin/env bash
# `cmake --install` with the prefix /usr puts exactly the files of the package's contents table
# in place (no stand-in, no test), with the modes a package needs, and the installed program runs.
# Usage: check-install-contents.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
table=$1/packaging/linux/contents.txt
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$2" --prefix /usr >/dev/null

status=0
if ! diff <(grep -v '^#' "$table" | sort) <(cd "$root" && find . -type f -o -type l | sed 's/^\.//' | sort); then
  echo "FAILED: the installed files differ from $table (< only in the table, > only installed)" >&2
  status=1
fi
wrong=$(cd "$root" && find . -mindepth 1 \( -type d ! -perm 755 \) -o \( -type f ! -path ./usr/bin/lg4c-downloader ! -perm 644 \))
[ -z "$wrong" ] || { echo "FAILED: wrong modes: $wrong" >&2; status=1; }
[ -x "$root/usr/bin/lg4c-downloader" ] || { echo "FAILED: the program is not executable" >&2; status=1; }
version=$("$root/usr/bin/lg4c-downloader" --version) || true
[[ "$version" =~ ^LG4C\ Downloader\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAILED: --version says '$version'" >&2; status=1; }
[ "$status" -eq 0 ] && echo "installed files: as in the table"
exit "$status"
