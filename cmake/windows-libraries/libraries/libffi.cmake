# Debian's libffi.pc leaves out the library's folder (the system's own one there).
windows_library(libffi VERSION 3.4.4-1 IN_SOURCE
  CONFIGURE ./configure --quiet --host=${LG4C_HOST} --prefix=<INSTALL_DIR> --disable-shared --enable-static
    --disable-docs --disable-multi-os-directory CC=${LG4C_CC}
  BUILD ${LG4C_WRAPPER} make -s -j ${LG4C_JOBS}
  INSTALL make -s install
  EDITS lib/pkgconfig/libffi.pc "^Libs: -lffi$" "Libs: -L\${libdir} -lffi")
