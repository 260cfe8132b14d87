# wxWidgets for Windows (wxMSW): static, Unicode, release, with the parts the window uses (base,
# core, html, adv, net).
#
# Debian's source leaves out the bundled zlib, libpng, libjpeg, libtiff and expat: wx uses the
# zlib and libpng of their own prefixes; the window reads and writes PNG, ICO and BMP only, so
# there is no JPEG or TIFF, and without expat there is no XML library (and no XRC, which needs it).
#
# Compiled through ccache when it is there, with paths below the source tree made relative, so
# that a second build of the same pin in another folder finds the objects of the first.
set(wx_cc ${LG4C_CC})
set(wx_cxx ${LG4C_CXX})
find_program(LG4C_CCACHE ccache)
if(LG4C_CCACHE)
  set(wx_cc "ccache ${wx_cc}")
  set(wx_cxx "ccache ${wx_cxx}")
endif()
execute_process(COMMAND gcc -dumpmachine OUTPUT_VARIABLE wx_build OUTPUT_STRIP_TRAILING_WHITESPACE)
windows_library(wxwidgets PACKAGE wxwidgets3.2 VERSION 3.2.2+dfsg-2 DEPENDS zlib libpng
  CONFIGURE ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=<SOURCE_DIR> <SOURCE_DIR>/configure --quiet
    --host=${LG4C_HOST} --build=${wx_build} --prefix=<INSTALL_DIR> --with-msw
    --disable-shared --enable-unicode --disable-debug_info --disable-precomp-headers
    --with-zlib=sys --with-libpng=sys --without-libjpeg --without-libtiff --without-liblzma
    --without-expat --without-opengl --with-regex=builtin
    --disable-xrc --disable-aui --disable-propgrid --disable-ribbon --disable-stc --disable-richtext
    --disable-webview --disable-mediactrl
    CC=${wx_cc} CXX=${wx_cxx} "CPPFLAGS=-I${zlib_PREFIX}/include -I${libpng_PREFIX}/include"
    "LDFLAGS=-L${zlib_PREFIX}/lib -L${libpng_PREFIX}/lib"
  BUILD ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=<SOURCE_DIR> ${LG4C_WRAPPER} make -s -j ${LG4C_JOBS}
  INSTALL make -s install)
