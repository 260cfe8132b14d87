#!/usr/bin/env bash
# The installer of packaging/lg4c-downloader.nsi, tried in a Wine prefix of its own: a silent
# install for the user, the installed program's --version, a silent uninstall that leaves
# nothing of it behind.
#
# installer.sh WINE PROGRAM.exe VERSION BUILD, in the source tree (a CTest test of the Windows
# build, label windows-parity): makes BUILD/lg4c-downloader-setup.exe.
set -euo pipefail
shopt -s inherit_errexit
wine=$1 program=$2 version=$3 build=$4
source "$(dirname "$0")/wine.sh"
installer=$build/lg4c-downloader-setup.exe
makensis -V2 -DVERSION="$version" -DPROGRAM="$program" -DOUTFILE="$installer" \
  packaging/lg4c-downloader.nsi >/dev/null
rm -rf "$build/wine-install"
use_wine "$build/wine-install"
"$wine" "$installer" /S
program_dir=$("$wine" winepath -u "$("$wine" cmd /c echo %LOCALAPPDATA% | tr -d '\r')\\Programs\\LG4C Downloader")

menu_entry=$("$wine" winepath -u "$("$wine" cmd /c echo %APPDATA% | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs\\LG4C Downloader\\LG4C Downloader.lnk")
[ -f "$menu_entry" ] || { log "no Start-menu entry at $menu_entry"; exit 1; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\LG4CDownloader'
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 || { log "not in the list of installed programs"; exit 1; }

answer=$("$wine" "$program_dir/lg4c-downloader.exe" --version | tr -d '\r')
[[ $answer == *"$version"* ]] || { log "the installed program answered '$answer' to --version"; exit 1; }
log "installed in $program_dir; it answers: $answer"
"$wine" "$program_dir/Uninstall.exe" /S
# The uninstaller runs on from a copy of itself after the one started has ended: wait for
# every process of the prefix.
"$wineserver" -w
[ ! -e "$program_dir" ] && [ ! -e "$menu_entry" ] || { log "the uninstaller left $program_dir or $menu_entry"; exit 1; }
! "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || { log "the uninstaller left $uninstall_key"; exit 1; }
log "uninstalled: nothing of the program is left in the prefix"
log "installer: $(du -h "$installer" | cut -f1)"
