#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent and quiet when everything is already there. Run as root.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # libraries of the program
  libwxgtk3.2-dev libgtk-3-dev libsqlite3-dev libsqlitecpp-dev sqlite3 libcurl4-openssl-dev libpugixml-dev libeigen3-dev
  libgsf-1-dev libcairo2-dev libpango1.0-dev libasio-dev libsodium-dev libsecret-1-dev
  libtomlplusplus-dev libfmt-dev libx11-dev libudev-dev libxlsxwriter-dev
  # test and benchmark tools, the stand-in services, certificates
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev openssl ca-certificates curl
  xvfb xauth dbus gnome-keyring python3 python3-dbus python3-gi python3-xlrd python3-openpyxl python3-numpy python3-xlwt tzdata libreoffice-calc-nogui poppler-utils fonts-dejavu-core
  # a window manager on the virtual display: focus and stacking of dialogs as on a desktop; a tray
  openbox trayer
  clang-14 libclang-rt-14-dev
  # the desktop's tools that check the menu entry, the metadata, the manual page and the file type
  desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl man-db
  # Windows cross compiler for the platform layer's syntax check
  g++-mingw-w64-x86-64
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and root is needed to install them: ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
