#!/usr/bin/env bash
# Builds the Windows x86-64 program on a Debian 12 machine (as root) and tests it under Wine.
# What CMake does is CMake's (cmake/windows-libraries, the `windows` preset of CMakePresets.json,
# the tests of tests/windows); this script adds the steps that are not: Debian's packages and
# the deb-src entry, and runs the rest in order.
#
# Stages, in order:
#   packages   the cross compiler, Wine, NSIS and the build tools, from Debian's packages
#   sources    a deb-src entry for bookworm main, so that `apt-get source` finds Debian's sources
#   libraries  every third-party library, built for Windows from Debian's source package of the
#              pinned version by the superbuild cmake/windows-libraries, each into its own prefix
#              under $LG4C_WINDOWS_CACHE (default /var/cache/lg4c-windows/NAME-VERSION), built
#              again when its pin or its recipe changes
#   program    lg4c-downloader.exe and the test programs, cross-compiled with
#              cmake/mingw-w64-x86_64.cmake (the `windows` preset) into build/windows
#   tests      the test programs under Wine through CTest (a private Wine prefix in build/windows)
#   download   the headless commands under Wine against the Linux stand-in service, beside the
#              Linux program: both must leave the same documents and workbooks; then the window
#              on that store, drawn under Wine into build/windows/main-window.png
#              (CTest: windows_parity_download, label windows-parity)
#   serial     the logger commands under Wine against the Linux stand-in logger on a
#              pseudo-terminal linked as COM5, beside the Linux program's: both must read alike
#              (CTest: windows_parity_serial)
#   screenshot (only when named) the window of a first start, drawn into the same file
#   installer  build/windows/lg4c-downloader-setup.exe (NSIS), installed, started and uninstalled
#              silently under Wine (CTest: windows_installer); the script's last line is then its path
#
# `build-windows.sh STAGE...` runs only the stages named.
#
# Environment:
#   LG4C_WINDOWS_CACHE   where the libraries are built and kept (default /var/cache/lg4c-windows)
#   LG4C_WINDOWS_BUILD   the build folder (default build/windows); the libraries' superbuild
#                        works in the folder beside it, build/windows-libraries
#   LG4C_BUILD_WRAPPER   a command put before each compile and test step (for instance a
#                        scheduler that limits how many run at once); empty by default
#   LG4C_WINDOWS_JOBS    parallel jobs of each compile step (default: the number of cores); the
#                        libraries' superbuild compiles one library at a time with as many, with
#                        at most one library's fetch or configuration beside it
#   LG4C_WINDOWS_LIBRARIES  the libraries the libraries stage builds (default: all)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

cache=${LG4C_WINDOWS_CACHE:-/var/cache/lg4c-windows}
build=$(realpath -m "${LG4C_WINDOWS_BUILD:-build/windows}")
libraries_build=$build-libraries
jobs=${LG4C_WINDOWS_JOBS:-$(nproc)}
read -r -a wrapper <<< "${LG4C_BUILD_WRAPPER:-}"
native=$PWD/build/release

log() { printf 'build-windows: %s\n' "$*" >&2; }
step() { "${wrapper[@]}" "$@"; }

# --- packages -----------------------------------------------------------------------------
stage_packages() {
  local packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    wine64 nsis xvfb xauth
    cmake ninja-build make pkg-config dpkg-dev tcl autoconf automake libtool ca-certificates
    meson python3 xz-utils libglib2.0-dev-bin
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || { log "root is needed to install: ${missing[*]}"; exit 1; }
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# --- sources ------------------------------------------------------------------------------
sources_entry=/etc/apt/sources.list.d/lg4c-deb-src.sources
stage_sources() {
  [ -f "$sources_entry" ] && return 0
  [ "$(id -u)" -eq 0 ] || { log "root is needed to add $sources_entry"; exit 1; }
  log "adding the deb-src entry $sources_entry"
  cat > "$sources_entry" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt-get update -qq
}

# --- libraries ----------------------------------------------------------------------------
# One superbuild at a time on a cache, even when two runs of this script share it.
stage_libraries() {
  mkdir -p "$cache"
  local names=${LG4C_WINDOWS_LIBRARIES:-}
  cmake -S cmake/windows-libraries -B "$libraries_build" -G Ninja -DLG4C_WINDOWS_CACHE="$cache" \
    -DLG4C_JOBS="$jobs" -DLG4C_WINDOWS_LIBRARIES="${names// /;}" -DLG4C_BUILD_WRAPPER="${LG4C_BUILD_WRAPPER:-}" >/dev/null
  flock "$cache/.superbuild.lock" cmake --build "$libraries_build" -j 2
}

# --- program ------------------------------------------------------------------------------
stage_program() {
  # The test programs list their tests when CTest runs them, under Wine. The stand-ins are
  # built for Windows too, so that the tests under Wine start them as Windows programs (the
  # parity tests run the Linux build's service and logger beside the Linux program).
  step cmake --preset windows -B "$build" -DLG4C_WINDOWS_CACHE="$cache" -DLG4C_LINUX_BUILD="$native" \
    -DLG4C_LINUX_BUILD_JOBS="$jobs" >/dev/null
  step cmake --build "$build" -j "$jobs"
}

# --- tests --------------------------------------------------------------------------------
wine=/usr/lib/wine/wine64
program=$build/src/app/lg4c-downloader.exe
source tests/windows/wine.sh

stage_tests() {
  use_test_wine "$build/wine-tests"
  # The processes of a prefix just made (or changed) were started without a display: while they
  # run, the windows of the test programs do not reach the virtual X server.
  "$wineserver" -w
  # The fuzz targets are not cross-built: they run with the Linux tests. The window tests draw
  # on a virtual X server of their own, whose size keeps their pictures comparable. cmd has no
  # time limit for the programs a test runs, so a test that hangs ends after ten minutes (the
  # slowest takes about one). The parity tests are stages of their own.
  # The prefix's server and its own processes start first, with no output of theirs: a test
  # that started them would hand them its output, and CTest would wait for them to end.
  (cd "$build" && step xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
     "$3" -p >/dev/null 2>&1 </dev/null
     "$1" cmd /c exit >/dev/null 2>&1 </dev/null
     ctest --output-on-failure --timeout 600 -j "$2" -LE windows-parity; status=$?
     "$3" -k; exit $status' tests "$wine" "$jobs" "$wineserver")
}

# `parity_test NAME`: one test of tests/windows (with the Linux build it needs), its output shown.
parity_test() {
  (cd "$build" && step ctest -V -R "^$1\$")
}

# The Linux program's build needs the Linux packages.
stage_download() {
  bash scripts/install-deps.sh >/dev/null
  parity_test windows_parity_download
}

stage_serial() {
  bash scripts/install-deps.sh >/dev/null
  parity_test windows_parity_serial
}

# --- screenshot ---------------------------------------------------------------------------
# On its own: the window of a first start, on a store of its own.
stage_screenshot() {
  local folder=$build/screenshot
  rm -rf "$folder" && mkdir -p "$folder"
  use_test_wine "$build/wine-tests"
  XDG_DATA_HOME=$folder/data XDG_DOCUMENTS_DIR=$folder/Documents draw_window
}

# --- installer ----------------------------------------------------------------------------
installer=$build/lg4c-downloader-setup.exe
stage_installer() { parity_test windows_installer; }

# Every stage by default; the stages named on the command line alone otherwise. The run is one
# function, called on the file's last line: bash has then read the whole file, so editing it
# while it runs cannot change the run.
main() {
  local stages=("$@") stage started=$SECONDS
  [ ${#stages[@]} -gt 0 ] || stages=(packages sources libraries program tests download serial installer)
  for stage in "${stages[@]}"; do
    declare -F "stage_$stage" >/dev/null || { log "no stage '$stage'"; exit 2; }
    "stage_$stage"
  done
  log "done in $((SECONDS - started)) s"
  # The last line names the installer, for tools that pick it up.
  if [[ " ${stages[*]} " == *" installer "* ]]; then echo "$installer"; fi
}
main "$@"; exit
