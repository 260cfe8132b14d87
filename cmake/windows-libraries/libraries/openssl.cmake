# For the stand-in service under Wine alone (the program speaks TLS through libcurl on
# Schannel). The libraries alone, static: no shared libraries, tests, programs or manuals. The
# compiler is the build's own (the posix thread model); Configure puts the cross prefix before it.
windows_library(openssl VERSION 3.0.20-1~deb12u2 IN_SOURCE
  CONFIGURE ./Configure mingw64 --cross-compile-prefix=${LG4C_HOST}- CC=gcc-posix --prefix=<INSTALL_DIR>
    --libdir=lib no-shared no-tests no-module
  BUILD ${LG4C_WRAPPER} make -s -j ${LG4C_JOBS} build_libs
  INSTALL make -s install_dev)
