# zlib's own configure script knows MinGW; --static builds libz.a and its zlib.pc only.
windows_library(zlib VERSION 1:1.2.13.dfsg-1 IN_SOURCE
  CONFIGURE ${CMAKE_COMMAND} -E env CHOST=${LG4C_HOST} CC=${LG4C_CC} AR=${LG4C_HOST}-ar
    RANLIB=${LG4C_HOST}-ranlib CFLAGS=-O2 ./configure --static --prefix=<INSTALL_DIR>
  BUILD ${LG4C_WRAPPER} make -s -j ${LG4C_JOBS} libz.a
  INSTALL make -s install)
