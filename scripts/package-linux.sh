#!/usr/bin/env bash
# Builds the program's Debian package on Debian 12 (as root, for the packages it installs): a
# Release build installed under /usr, packed by CPack with its dependencies found by
# dpkg-shlibdeps, its files checked against packaging/linux/contents.txt, its version against the
# program's, and the package against lintian (no error or warning allowed). The last line is the
# package's path.
#
# LG4C_PACKAGE_CMAKE_ARGS: further options for the build's configuration (e.g. compiler launchers).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

bash scripts/install-deps.sh
# Tools only the package needs: dpkg-shlibdeps and lintian.
for p in dpkg-dev lintian file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  echo "package-linux: installing $p"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null
done

# Debian's hardening flags (no debugging information: the package is stripped anyway).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1" | sed 's/\(^\| \)-g\( \|$\)/ /g'; }
build=build/package
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLG4C_RELEASE=ON -DLG4C_BUILD_TESTS=OFF \
  -DLG4C_BUILD_TOOLS=OFF -DLG4C_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" ${LG4C_PACKAGE_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
rm -f "$build"/lg4c-downloader_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$PWD/$build"/lg4c-downloader_*.deb)

# The package's version is the program's.
program_version=$("$build/src/app/lg4c-downloader" --version | awk '{print $NF}')  # "LG4C Downloader 1.4.617"
package_version=$(dpkg-deb -f "$package" Version)
if [ "$program_version" != "$package_version" ]; then
  echo "package-linux: the package is $package_version, the program says $program_version" >&2
  exit 1
fi
# Exactly the files of the table.
if ! diff <(grep -v '^#' packaging/linux/contents.txt | sort) \
          <(dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sed 's/^\.//' | sort); then
  echo "package-linux: the package's files differ from packaging/linux/contents.txt" >&2
  exit 1
fi
echo "Depends: $(dpkg-deb -f "$package" Depends)"
# Errors and warnings fail (the README says why the informational notes stay).
lintian --fail-on error,warning --info "$package"
echo "package-linux: built in $((SECONDS - started)) s"
echo "$package"
