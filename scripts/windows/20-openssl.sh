# Recipes of the stand-in service's libraries (read by scripts/build-windows.sh): OpenSSL and
# cpp-httplib, so that the test programs under Wine start a Windows build of the service. The
# program itself speaks TLS through libcurl on Schannel and links neither.

pins+=(
  [openssl]=3.0.20-1~deb12u2
  [cpp-httplib]=0.11.4+ds-1+deb12u1
)
library_order+=(openssl cpp-httplib)

# The libraries alone, static: no shared libraries, tests, programs or manuals. The compiler is
# the build's own (the posix thread model); OpenSSL's configure puts the cross prefix before it.
recipe_openssl() {
  local source=$1 prefix=$2
  (cd "$source" && ./Configure mingw64 --cross-compile-prefix=$host- CC=gcc-posix --prefix="$prefix" --libdir=lib \
     no-shared no-tests no-module >/dev/null &&
   step make -s -j "$jobs" build_libs >/dev/null && make -s install_dev >/dev/null)
}

# Header-only. Debian's -dev package carries the library split into a header of declarations and
# a shared library, so the whole header comes from the source package. Its users link Windows'
# sockets and certificate store, which the header asks for only in the Visual C++ way.
recipe_cpp-httplib() {
  local source=$1 prefix=$2
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$source/httplib.h" "$prefix/include/"
  local version=${pins[cpp-httplib]%%+*}
  cat > "$prefix/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$prefix
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header-only)
Version: $version
Cflags: -I\${includedir} -DCPPHTTPLIB_OPENSSL_SUPPORT
Libs: -lws2_32 -lcrypt32
EOF
}
