#!/usr/bin/env bash
# Builds the Windows x86-64 program on a Debian 12 machine (as root) and tests it under Wine.
#
# Stages, in order:
#   packages   the cross compiler, Wine, NSIS and the build tools, from Debian's packages
#   sources    a deb-src entry for bookworm main, so that `apt-get source` finds Debian's sources
#   libraries  every third-party library, built for Windows from Debian's source package of the
#              pinned version, each into its own prefix under $LG4C_WINDOWS_CACHE
#              (default /var/cache/lg4c-windows/NAME-VERSION), built again when its pin or its recipe changes
#   program    lg4c-downloader.exe and the test programs, cross-compiled with
#              cmake/mingw-w64-x86_64.cmake into build/windows
#   tests      the test programs under Wine through CTest (a private Wine prefix in build/windows)
#   download   the headless commands under Wine against the Linux stand-in service, beside the
#              Linux program: both must leave the same documents and workbooks; then the window
#              on that store, drawn under Wine into build/windows/main-window.png
#   serial     the logger commands under Wine against the Linux stand-in logger on a
#              pseudo-terminal linked as COM5, beside the Linux program's: both must read alike
#   screenshot (only when named) the window of a first start, drawn into the same file
#   installer  build/windows/lg4c-downloader-setup.exe (NSIS), installed, started and uninstalled
#              silently under Wine; the script's last line is then its path
#
# `build-windows.sh STAGE...` runs only the stages named.
#
# Environment:
#   LG4C_WINDOWS_CACHE   where the libraries are built and kept (default /var/cache/lg4c-windows)
#   LG4C_WINDOWS_BUILD   the build folder (default build/windows)
#   LG4C_BUILD_WRAPPER   a command put before each compile and test step (for instance a
#                        scheduler that limits how many run at once); empty by default
#   LG4C_WINDOWS_JOBS    parallel jobs of each compile step (default: the number of cores)
#   LG4C_WINDOWS_LIBRARIES  the libraries the libraries stage builds, in order (default: all)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source_dir=$PWD

cache=${LG4C_WINDOWS_CACHE:-/var/cache/lg4c-windows}
build=$(realpath -m "${LG4C_WINDOWS_BUILD:-build/windows}")
jobs=${LG4C_WINDOWS_JOBS:-$(nproc)}
read -r -a wrapper <<< "${LG4C_BUILD_WRAPPER:-}"
host=x86_64-w64-mingw32
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake

# Debian source packages and their pinned versions (bookworm). A changed pin builds that library
# again; libraries that depend on it are listed after it and name it in their recipe.
declare -A pins=(
  [sqlite3]=3.40.1-2+deb12u2
  [sqlitecpp]=3.2.1-1
  [curl]=7.88.1-10+deb12u15
  [pugixml]=1.13-0.2
  [fmtlib]=9.1.0+ds1-2
  [tomlplusplus]=3.3.0+ds-1
  [libsodium]=1.0.18-1+deb12u1
  [googletest]=1.12.1-0.2
  [eigen3]=3.4.0-4
  [asio]=1:1.22.1-1
)
library_order=(sqlite3 sqlitecpp curl pugixml fmtlib tomlplusplus libsodium googletest eigen3 asio)
# Header-only libraries whose source package the archive does not serve here (its files answer
# 404): their -dev package of the same version carries the whole library, headers only.
declare -A header_packages=(
  [tomlplusplus]=libtomlplusplus-dev
  [asio]=libasio-dev
)
# Libraries named apart from their Debian source package (recipes add theirs).
declare -A source_packages=()
# Source packages whose Debian diff the archive here does not serve (404): the upstream tarball of
# the pinned version alone, as apt fetched and checked it (recipes add theirs).
declare -A upstream_only=()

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
  cat > "$sources_entry" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update -qq
}

# --- libraries ----------------------------------------------------------------------------
# The prefix of a library at its pinned version (an epoch's colon is left out of the name).
prefix_of() { local version=${pins[$1]}; echo "$cache/$1-${version#*:}"; }

# Unpacks Debian's source of the pinned version (Debian's patches applied) into a fresh folder
# and prints the path of the unpacked tree; for a header-only library from its -dev package,
# the unpacked package's /usr.
fetch_source() {
  local name=$1 work=$2 tree
  rm -rf "$work" && mkdir -p "$work"
  if [ -n "${header_packages[$name]:-}" ]; then
    (cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "${header_packages[$name]}=${pins[$name]}" >/dev/null &&
     dpkg-deb -x ./*.deb unpacked)
    tree=$work/unpacked/usr
  elif [ -n "${upstream_only[$name]:-}" ]; then
    (cd "$work" && { apt-get source -qq -o APT::Sandbox::User=root "${source_packages[$name]:-$name}=${pins[$name]}" \
       >/dev/null 2>&1 || true; } && tar -xf ./*.orig.tar.*)
    tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  else
    (cd "$work" && apt-get source -qq -o APT::Sandbox::User=root "${source_packages[$name]:-$name}=${pins[$name]}" >/dev/null)
    tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  fi
  [ -d "$tree/include" ] || [ -f "$tree/CMakeLists.txt" ] || [ -f "$tree/configure.ac" ] || [ -f "$tree/meson.build" ] ||
    { log "no source tree for $name in $work"; exit 1; }
  echo "$tree"
}

# Configures, builds and installs a CMake project for Windows.
cmake_library() {
  local source=$1 prefix=$2; shift 2
  step cmake -S "$source" -B "$source/build-windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  step cmake --build "$source/build-windows" -j "$jobs" >/dev/null
  cmake --install "$source/build-windows" >/dev/null
}

# The prefixes of the libraries a recipe builds on, for its toolchain's searches.
with_prefixes() {
  local list="" name
  for name in "$@"; do list+="${list:+;}$(prefix_of "$name")"; done
  echo "-DLG4C_WINDOWS_PREFIXES=$list"
}

recipe_sqlite3() {
  local source=$1 prefix=$2
  # The amalgamation is generated by the native tools of the source tree (tclsh among them),
  # then compiled for Windows as one file.
  mkdir -p "$source/native" && (cd "$source/native" && ../configure --quiet >/dev/null && step make -s sqlite3.c >/dev/null)
  local flags=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_DEFAULT_FOREIGN_KEYS=0)
  step $host-gcc-posix "${flags[@]}" -c "$source/native/sqlite3.c" -o "$source/native/sqlite3.o"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  $host-ar rcs "$prefix/lib/libsqlite3.a" "$source/native/sqlite3.o"
  cp "$source/native/sqlite3.h" "$source/native/sqlite3ext.h" "$prefix/include/"
  local version=${pins[sqlite3]%%-*}
  cat > "$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

recipe_sqlitecpp() {
  cmake_library "$1" "$2" "$(with_prefixes sqlite3)" -DSQLITECPP_INTERNAL_SQLITE=OFF -DSQLITECPP_RUN_CPPLINT=OFF \
    -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_TESTS=OFF -DSQLITECPP_BUILD_EXAMPLES=OFF
}

# HTTP(S) only, with Windows' own TLS (Schannel): no OpenSSL to build, and the program still
# trusts only its own bundle, which it hands over with CURLOPT_CAINFO_BLOB.
recipe_curl() {
  cmake_library "$1" "$2" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DENABLE_MANUAL=OFF -DENABLE_UNICODE=ON
}

recipe_pugixml() { cmake_library "$1" "$2" -DPUGIXML_BUILD_TESTS=OFF; }

recipe_fmtlib() { cmake_library "$1" "$2" -DFMT_DOC=OFF -DFMT_TEST=OFF; }

# Header-only here: the headers and a pkg-config file.
recipe_tomlplusplus() {
  local source=$1 prefix=$2
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp -r "$source/include/toml++" "$prefix/include/"
  local version=${pins[tomlplusplus]%%+*}
  cat > "$prefix/lib/pkgconfig/tomlplusplus.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include
Name: tomlplusplus
Description: TOML config file parser and serializer (header-only)
Version: $version
Cflags: -I\${includedir}
EOF
}

recipe_libsodium() {
  local source=$1 prefix=$2
  # Debian's source is the project's repository tree, without the generated configure script.
  [ -x "$source/configure" ] || (cd "$source" && autoreconf -fi >/dev/null 2>&1)
  (cd "$source" && ./configure --quiet --host=$host --prefix="$prefix" --disable-shared --enable-static \
     CC=$host-gcc-posix >/dev/null && step make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
  # A static library must not be declared as imported from a DLL.
  sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DSODIUM_STATIC|' "$prefix/lib/pkgconfig/libsodium.pc"
}

recipe_googletest() { cmake_library "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON; }

recipe_eigen3() {
  cmake_library "$1" "$2" -DBUILD_TESTING=OFF -DEIGEN_BUILD_DOC=OFF -DEIGEN_BUILD_PKGCONFIG=ON
}

recipe_asio() {
  local source=$1 prefix=$2
  mkdir -p "$prefix/include"
  cp -r "$source/include/asio" "$source/include/asio.hpp" "$prefix/include/"
}

# More recipes, one file per group of libraries (their pins, their place in library_order and
# their recipe_NAME functions), read in the order of their names.
for recipes in "$source_dir"/scripts/windows/*.sh; do
  [ -e "$recipes" ] || continue
  # shellcheck source=/dev/null
  source "$recipes"
done

# What a library's build is made of besides its pin: its recipe's text. A changed recipe builds
# the library again.
recipe_digest() { declare -f "recipe_$1" | sha256sum | cut -d' ' -f1; }

build_library() {
  local name=$1 prefix digest
  prefix=$(prefix_of "$name")
  digest=$(recipe_digest "$name")
  [ "$(cat "$prefix/.complete" 2>/dev/null)" = "$digest" ] && return 0
  log "building $name ${pins[$name]} into $prefix"
  local work="$cache/work/$name" source started=$SECONDS
  source=$(fetch_source "$name" "$work")
  rm -rf "$prefix"
  "recipe_$name" "$source" "$prefix"
  rm -rf "$work"
  echo "$digest" > "$prefix/.complete"
  log "$name built in $((SECONDS - started)) s"
}

# One build of a library at a time, even when two runs of this script share the cache.
build_library_locked() {
  local lock
  exec {lock}>"$cache/.$1.lock"
  flock "$lock"
  build_library "$1"
  exec {lock}>&-
}

stage_libraries() {
  mkdir -p "$cache"
  local name
  read -r -a names <<< "${LG4C_WINDOWS_LIBRARIES:-${library_order[*]}}"
  for name in "${names[@]}"; do
    [ -n "${pins[$name]:-}" ] || { log "no library '$name'"; exit 2; }
    build_library_locked "$name"
  done
}

# --- program ------------------------------------------------------------------------------
program_options=(-DLG4C_BUILD_PROGRAM=ON -DLG4C_BUILD_GUI=ON)
all_prefixes() { with_prefixes "${library_order[@]}"; }

stage_program() {
  # The test programs list their tests when CTest runs them, under Wine. The stand-ins are
  # built for Windows too, so that the tests under Wine start them as Windows programs (the
  # download stage runs the Linux build's service beside the Linux program).
  step cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "$(all_prefixes)" \
    -DCMAKE_BUILD_TYPE=Release "${program_options[@]}" -DLG4C_BUILD_TOOLS=ON \
    -DLG4C_BUILD_BENCH=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
  step cmake --build "$build" -j "$jobs"
}

# --- tests --------------------------------------------------------------------------------
wine=/usr/lib/wine/wine64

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

# --- screenshot ---------------------------------------------------------------------------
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
  /usr/lib/wine/wineserver -w
  step xvfb-run -a -s "-screen 0 1280x1024x24" "$wine" "$build/src/app/lg4c-downloader.exe" "$@" \
    --screenshot "$picture"
  log "the window: $picture"
}

# On its own: the window of a first start, on a store of its own.
stage_screenshot() {
  local folder=$build/screenshot
  rm -rf "$folder" && mkdir -p "$folder"
  use_test_wine "$build/wine-tests"
  XDG_DATA_HOME=$folder/data XDG_DOCUMENTS_DIR=$folder/Documents draw_window
}

stage_tests() {
  use_test_wine "$build/wine-tests"
  # The processes of a prefix just made (or changed) were started without a display: while they
  # run, the windows of the test programs do not reach the virtual X server.
  /usr/lib/wine/wineserver -w
  # The fuzz targets are not cross-built: they run with the Linux tests. The window tests draw
  # on a virtual X server of their own, whose size keeps their pictures comparable. cmd has no
  # time limit for the programs a test runs, so a test that hangs ends after ten minutes (the
  # slowest takes about one).
  (cd "$build" && step xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$jobs")
}

# --- download -----------------------------------------------------------------------------
# The Windows program's headless commands under Wine against the Linux build's stand-in data
# service on loopback, and the Linux program against the same service beside it. The simulated
# loggers' clock stands still, so both must leave the same documents and workbooks: the
# documents alike but for their line ends (CR LF on Windows), the workbooks alike cell by cell.
native=build/release
demo=$build/demo

# `build_native TARGET...`: the Linux program's targets, with the Linux packages they need.
build_native() {
  bash scripts/install-deps.sh >/dev/null
  step cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLG4C_RELEASE=ON -DLG4C_BUILD_TESTS=OFF >/dev/null
  step cmake --build "$native" -j "$jobs" --target "$@" >/dev/null
}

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

stage_download() {
  build_native lg4c-downloader orvane-standin
  local https_port=${LG4C_WINDOWS_DEMO_HTTPS_PORT:-18543} http_port=${LG4C_WINDOWS_DEMO_HTTP_PORT:-18180}
  rm -rf "$demo" "$build/wine-demo" && mkdir -p "$demo"
  tools/standin/make-test-certs.sh "$demo/certs" "$https_port" "$http_port" >/dev/null
  # Both endpoints by host name: with the program's own bundle, Schannel matches the service's
  # name against the certificate's DNS names only, never an address (127.0.0.1) against its IP names.
  sed -i 's|^default_endpoint = "https://127.0.0.1:|default_endpoint = "https://localhost:|; s|^default_label = "127.0.0.1"|default_label = "localhost"|' \
    "$demo/certs/lg4c-downloader.toml"
  local now=$(( $(date +%s) - 946684800 ))  # orvaseconds: seconds since 2000-01-01 (UTC here)
  "$native/tools/standin/orvane-standin" --cert "$demo/certs/server.crt" --key "$demo/certs/server.key" \
    --https-port "$https_port" --http-port "$http_port" --devices tools/standin/demo-devices.toml \
    --state "$demo/standin-state" --now "$now" --lifetime 900 > "$demo/standin.out" 2>&1 &
  local standin=$!
  trap 'kill '"$standin"' 2>/dev/null || true' EXIT
  for _ in $(seq 50); do grep -q '^ready' "$demo/standin.out" && break; sleep 0.1; done
  grep -q '^ready' "$demo/standin.out" || { cat "$demo/standin.out" >&2; log "the stand-in service did not start"; exit 1; }

  log "the Linux program's download"
  local linux_program=$PWD/$native/src/app/lg4c-downloader linux_folder windows_folder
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
  demo_commands "$wine" "$build/src/app/lg4c-downloader.exe" > "$demo/windows.out" 2>&1 ||
    { cat "$demo/windows.out" >&2; exit 1; }
  windows_folder=$("$wine" winepath -u "$(auto_import_folder "$wine" "$build/src/app/lg4c-downloader.exe")" 2>/dev/null)
  cat "$demo/windows.out"
  compare_downloads "$linux_folder" "$windows_folder"
  echo "Documents (.lgx) and workbooks (.xls) of the Windows program are in: $windows_folder"
  draw_window --config "$demo/certs/lg4c-downloader.toml"
  unset XDG_DATA_HOME XDG_DOCUMENTS_DIR
  kill "$standin" 2>/dev/null || true
  trap - EXIT
}

# --- serial -------------------------------------------------------------------------------
# The Windows program's logger commands under Wine against the Linux build's stand-in logger on
# a pseudo-terminal, which a Wine prefix of the stage's own links as COM5 (a link in its
# dosdevices folder), beside the Linux program's commands against the same logger: what the
# logger tells both must read alike. Wine describes no COM port through SetupAPI (nor a linked
# one in HARDWARE\DEVICEMAP\SERIALCOMM), so the Windows program lists the port because it can
# open it, by its name alone.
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
  /usr/lib/wine/wineserver -w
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
    run=("$wine" "$build/src/app/lg4c-downloader.exe" logger "$@" --port "$serial_port")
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

stage_serial() {
  build_native lg4c-downloader orvane-standin-logger
  rm -rf "$serial" && mkdir -p "$serial"
  use_wine "$build/wine-serial"
  start_logger
  trap 'kill "$logger_pid" 2>/dev/null || true' EXIT

  log "the logger commands of both programs on $serial_port"
  TZ=$serial_zone "$wine" "$build/src/app/lg4c-downloader.exe" logger ports 2> "$serial/windows-ports.err" |
    tr -d '\r' > "$serial/windows-ports.txt" || { cat "$serial/windows-ports.err" >&2; log "logger ports failed"; exit 1; }
  grep -qx "$(( ${serial_port#COM} - 1 ))  $serial_port" "$serial/windows-ports.txt" ||
    { cat "$serial/windows-ports.txt" >&2; log "the Windows program does not list $serial_port"; exit 1; }
  # A port that does not exist: no device (exit code 3), as on Linux.
  local status=0
  "$wine" "$build/src/app/lg4c-downloader.exe" logger info --port COM200 > /dev/null 2>&1 || status=$?
  [ $status -eq 3 ] || { log "logger info on a port that does not exist ended with $status, not 3"; exit 1; }
  local system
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
}

# --- installer ----------------------------------------------------------------------------
# The installer of packaging/lg4c-downloader.nsi, tried in a Wine prefix of its own: a silent
# install for the user, the installed program's --version, a silent uninstall that leaves
# nothing of it behind.
installer=$build/lg4c-downloader-setup.exe

stage_installer() {
  local version program_dir
  version=$(sed -n 's/^project(LG4CDownloader VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  makensis -V2 -DVERSION="$version" -DPROGRAM="$build/src/app/lg4c-downloader.exe" -DOUTFILE="$installer" \
    packaging/lg4c-downloader.nsi >/dev/null
  rm -rf "$build/wine-install"
  use_wine "$build/wine-install"
  "$wine" "$installer" /S
  program_dir=$("$wine" winepath -u "$("$wine" cmd /c echo %LOCALAPPDATA% | tr -d '\r')\\Programs\\LG4C Downloader")
  local menu_entry
  menu_entry=$("$wine" winepath -u "$("$wine" cmd /c echo %APPDATA% | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs\\LG4C Downloader\\LG4C Downloader.lnk")
  [ -f "$menu_entry" ] || { log "no Start-menu entry at $menu_entry"; exit 1; }
  local uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\LG4CDownloader'
  "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || { log "not in the list of installed programs"; exit 1; }
  local answer
  answer=$("$wine" "$program_dir/lg4c-downloader.exe" --version | tr -d '\r')
  [[ $answer == *"$version"* ]] || { log "the installed program answered '$answer' to --version"; exit 1; }
  log "installed in $program_dir; it answers: $answer"
  "$wine" "$program_dir/Uninstall.exe" /S
  # The uninstaller runs on from a copy of itself after the one started has ended: wait for
  # every process of the prefix.
  /usr/lib/wine/wineserver -w
  [ ! -e "$program_dir" ] && [ ! -e "$menu_entry" ] || { log "the uninstaller left $program_dir or $menu_entry"; exit 1; }
  ! "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || { log "the uninstaller left $uninstall_key"; exit 1; }
  log "uninstalled: nothing of the program is left in the prefix"
  log "installer: $(du -h "$installer" | cut -f1)"
}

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
