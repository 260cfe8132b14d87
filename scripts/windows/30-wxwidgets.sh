# wxWidgets for Windows (wxMSW): static, Unicode, release, with the parts the window uses (base,
# core, html, adv, net). Read by scripts/build-windows.sh, after the image libraries it builds on.
#
# Debian's source leaves out the bundled zlib, libpng, libjpeg, libtiff and expat: wx uses the
# zlib and libpng of their own prefixes; the window reads and writes PNG, ICO and BMP only, so
# there is no JPEG or TIFF, and without expat there is no XML library (and no XRC, which needs it).
pins[wxwidgets]=3.2.2+dfsg-2
library_order+=(wxwidgets)
source_packages[wxwidgets]=wxwidgets3.2

recipe_wxwidgets() {
  local source=$1 prefix=$2 zlib png
  zlib=$(prefix_of zlib)
  png=$(prefix_of libpng)
  mkdir -p "$source/build-msw"
  # Compiled through ccache when it is there, with paths below the work folder made relative, so
  # that a second build of the same pin in another folder finds the objects of the first.
  local cc=$host-gcc-posix cxx=$host-g++-posix
  if command -v ccache >/dev/null; then
    cc="ccache $cc" cxx="ccache $cxx"
    export CCACHE_BASEDIR=$source
  fi
  local options=(
    --host=$host --build="$(gcc -dumpmachine)" --prefix="$prefix" --with-msw
    --disable-shared --enable-unicode --disable-debug_info --disable-precomp-headers
    --with-zlib=sys --with-libpng=sys --without-libjpeg --without-libtiff --without-liblzma
    --without-expat --without-opengl --with-regex=builtin
    --disable-xrc --disable-aui --disable-propgrid --disable-ribbon --disable-stc --disable-richtext
    --disable-webview --disable-mediactrl
  )
  (cd "$source/build-msw" &&
     ../configure --quiet "${options[@]}" CC="$cc" CXX="$cxx" \
       CPPFLAGS="-I$zlib/include -I$png/include" LDFLAGS="-L$zlib/lib -L$png/lib" >/dev/null &&
     step make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
  unset CCACHE_BASEDIR
}
