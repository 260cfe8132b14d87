# Recipe of libxlsxwriter (read by scripts/build-windows.sh): the loggers' yearly .xlsx workbooks
# and the exports. Static, on the zlib of the graphics recipes; its own copy of minizip.

pins+=(
  [libxlsxwriter]=1.1.4-2
)
library_order+=(libxlsxwriter)

recipe_libxlsxwriter() {
  local source=$1 prefix=$2
  cmake_library "$source" "$prefix" "$(with_prefixes zlib)" -DZLIB_ROOT="$(prefix_of zlib)" -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF -DUSE_STANDARD_TMPFILE=OFF
  # pkg-config finds it as on Linux, its zlib with it.
  mkdir -p "$prefix/lib/pkgconfig"
  cat > "$prefix/lib/pkgconfig/xlsxwriter.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: xlsxwriter
Description: A C library for creating Excel XLSX files
Version: ${pins[libxlsxwriter]%%-*}
Requires.private: zlib
Libs: -L\${libdir} -lxlsxwriter
Cflags: -I\${includedir}
PC
}
