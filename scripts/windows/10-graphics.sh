# Recipes of the graphics libraries (read by scripts/build-windows.sh): zlib and libpng, and the
# stack of the PDF report, cairo and pango, on Windows' own font and drawing backends (no
# fontconfig, no FreeType). All of them static.

pins+=(
  [zlib]=1:1.2.13.dfsg-1
  [libpng]=1.6.39-2+deb12u5
)
library_order+=(zlib libpng)
# Debian's source package of a library whose name here is not the package's own.
source_packages[libpng]=libpng1.6

# zlib's own configure script knows MinGW; --static builds libz.a and its zlib.pc only.
recipe_zlib() {
  local source=$1 prefix=$2
  (cd "$source" && CHOST=$host CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib CFLAGS=-O2 \
     ./configure --static --prefix="$prefix" >/dev/null && step make -s -j "$jobs" libz.a >/dev/null &&
   make -s install >/dev/null)
}

recipe_libpng() {
  cmake_library "$1" "$2" "$(with_prefixes zlib)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
    -DPNG_TESTS=OFF
}
