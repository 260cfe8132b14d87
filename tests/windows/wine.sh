# Sourced by the Windows parity tests (tests/windows/*.sh) and scripts/build-windows.sh: Wine
# prefixes of their own and the window drawn under Wine. Expects `wine` (CTest's cross-compiling
# emulator, wine64), `program` (lg4c-downloader.exe) and `build` (the Windows build folder).
wineserver=${wine%/*}/wineserver
[ -x "$wineserver" ] || wineserver=wineserver

declare -F log >/dev/null || log() { printf '%s: %s\n' "${0##*/}" "$*" >&2; }

# A Wine prefix of the build's own (no Mono or Gecko: the programs need neither).
use_wine() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -d "$WINEPREFIX" ] && return 0
  log "making the Wine prefix $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
}

# The tests' prefix: its documents and application-data folders follow the variables each test
# points into its own temporary folder (Wine expands them from the process's environment), as
# the XDG folders do on Linux.
use_test_wine() {
  local fresh=0
  [ -d "$1" ] || fresh=1
  use_wine "$1"
  [ $fresh -eq 1 ] || return 0
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' name value
  for name in Personal AppData "Local AppData"; do
    value=%XDG_DATA_HOME%
    [ "$name" = Personal ] && value=%XDG_DOCUMENTS_DIR%
    "$wine" reg add "$key" /v "$name" /t REG_EXPAND_SZ /d "$value" /f >/dev/null 2>&1
  done
}

# The window of lg4c-downloader.exe as it opens on a store of its own, drawn under Wine on a
# virtual X server into $build/main-window.png. With no window manager there, Wine draws the
# frame's caption itself (Decorated=N), so the picture shows the whole window as Windows does.
# `draw_window OPTION...`: in the Wine prefix and with the store the caller has chosen. The
# download stage draws the window on its demo store, while the stand-in still serves.
draw_window() {
  local picture=$build/main-window.png
  rm -f "$picture"
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
  # The prefix's own processes, started without a display, end first: while they run, a window
  # does not reach the virtual X server.
  "$wineserver" -w
  xvfb-run -a -s "-screen 0 1280x1024x24" "$wine" "$program" "$@" \
    --screenshot "$picture"
  [ "$(head -c 8 "$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    { log "the window was not drawn into $picture"; return 1; }
  log "the window: $picture"
}
