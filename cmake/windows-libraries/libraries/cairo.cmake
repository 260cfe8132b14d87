# Images, PDF and Windows' own surfaces and fonts (GDI): no FreeType, fontconfig or X. Only the
# library folder is built. A static cairo must not expect its DLL entry point to set it up. Its
# configure looks for zlib (which PDF needs) with the compiler alone, not with pkg-config.
#
# Debian's patches change configure.ac and Makefile.am for what a static library does not use
# (the performance tools, maintainer mode, a shared library's exports): the shipped configure
# and Makefile.in stay, instead of make regenerating them with other autotools.
#
# Its users link GDI and AlphaBlend's library too, which its .pc leaves out, and the compiler's
# checking string functions (its configure builds with _FORTIFY_SOURCE).
set(cairo_pc_dirs "${zlib_PREFIX}/lib/pkgconfig:${libpng_PREFIX}/lib/pkgconfig:${pixman_PREFIX}/lib/pkgconfig")
windows_library(cairo VERSION 1.16.0-7 DEPENDS zlib libpng pixman IN_SOURCE
  CONFIGURE ${CMAKE_COMMAND} -DSTEP=touch -DSOURCE=<SOURCE_DIR> -DFILES=aclocal.m4,Makefile.in,configure,config.h.in
      -P ${CMAKE_CURRENT_LIST_DIR}/../steps.cmake
    && ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${cairo_pc_dirs} PKG_CONFIG_PATH=
      ./configure --quiet --host=${LG4C_HOST} --prefix=<INSTALL_DIR>
      --disable-shared --enable-static --enable-win32 --enable-win32-font --enable-png --enable-pdf
      --disable-ps --enable-svg --disable-script --disable-ft --disable-fc --disable-xlib --disable-xcb
      --disable-quartz --disable-gobject --disable-trace --disable-interpreter --disable-symbol-lookup
      --disable-valgrind --disable-gtk-doc --disable-full-testing --enable-pthread=no
      CC=${LG4C_CC} "CPPFLAGS=-DCAIRO_WIN32_STATIC_BUILD -I${zlib_PREFIX}/include"
      LDFLAGS=-L${zlib_PREFIX}/lib CFLAGS=-O2
  BUILD ${LG4C_WRAPPER} make -s -j ${LG4C_JOBS} -C src
  INSTALL make -s -C src install
  EDITS lib/pkgconfig/cairo.pc "^Cflags: (.*)$" "Cflags: \\1 -DCAIRO_WIN32_STATIC_BUILD"
        lib/pkgconfig/cairo.pc "^Libs.private: (.*)$" "Libs.private: \\1 -lgdi32 -lmsimg32 -lssp")
