# Debian's source is the project's repository tree, without the generated configure script. A
# static library must not be declared as imported from a DLL.
windows_library(libsodium VERSION 1.0.18-1+deb12u1 IN_SOURCE
  CONFIGURE autoreconf -fi
    && ./configure --quiet --host=${LG4C_HOST} --prefix=<INSTALL_DIR> --disable-shared --enable-static
       CC=${LG4C_CC}
  BUILD ${LG4C_WRAPPER} make -s -j ${LG4C_JOBS}
  INSTALL make -s install
  EDITS lib/pkgconfig/libsodium.pc "^Cflags: (.*)$" "Cflags: \\1 -DSODIUM_STATIC")
