# The loggers' yearly .xlsx workbooks and the exports. Static, on the zlib of the graphics
# libraries; its own copy of minizip. pkg-config finds it as on Linux, its zlib with it.
set(libxlsxwriter_pc "${CMAKE_BINARY_DIR}/work/libxlsxwriter/xlsxwriter.pc")
windows_library(libxlsxwriter VERSION 1.1.4-2 DEPENDS zlib
  CMAKE -DZLIB_ROOT=${zlib_PREFIX} -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF
    -DUSE_STANDARD_TMPFILE=OFF
  INSTALL ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/lib/pkgconfig
    && ${CMAKE_COMMAND} -E copy ${libxlsxwriter_pc} <INSTALL_DIR>/lib/pkgconfig)
file(WRITE "${libxlsxwriter_pc}" "prefix=${libxlsxwriter_PREFIX}
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: xlsxwriter
Description: A C library for creating Excel XLSX files
Version: 1.1.4
Requires.private: zlib
Libs: -L\${libdir} -lxlsxwriter
Cflags: -I\${includedir}
")
