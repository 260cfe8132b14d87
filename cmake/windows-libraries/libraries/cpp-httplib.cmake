# For the stand-in service alone; header-only. Debian's -dev package carries the library split into
# a header of declarations and a shared library, so the whole header comes from the source package.
# Its users link Windows' sockets and certificate store, which the header asks for only in the
# Visual C++ way.
set(cpp-httplib_pc "${CMAKE_BINARY_DIR}/work/cpp-httplib/cpp-httplib.pc")
windows_library(cpp-httplib VERSION 0.11.4+ds-1+deb12u1
  INSTALL ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/include <INSTALL_DIR>/lib/pkgconfig
    && ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/httplib.h <INSTALL_DIR>/include
    && ${CMAKE_COMMAND} -E copy ${cpp-httplib_pc} <INSTALL_DIR>/lib/pkgconfig)
file(WRITE "${cpp-httplib_pc}" "prefix=${cpp-httplib_PREFIX}
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header-only)
Version: 0.11.4
Cflags: -I\${includedir} -DCPPHTTPLIB_OPENSSL_SUPPORT
Libs: -lws2_32 -lcrypt32
")
