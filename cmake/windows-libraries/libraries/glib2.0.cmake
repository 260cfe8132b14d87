# Without tests, documentation, translations or the Linux extras.
#
# GLib looks for libintl and would otherwise fetch a subproject. The program ships no message
# catalogs, so a gettext library would only ever answer the untranslated text: a few functions
# of our own that do just that (intl/) stand in for it, lib/libintl.a in GLib's own prefix,
# instead of building the whole of gettext's runtime for nothing. Meson finds it there and
# takes it only where static linking is not preferred (a static libintl would have it look for
# a libiconv too, which Windows does without; nothing GLib links has further libraries of its own).
set(intl "${CMAKE_CURRENT_LIST_DIR}/intl")
windows_library(glib2.0 VERSION 2.74.6-2+deb12u9 DEPENDS zlib libffi pcre2 MESON_SEARCH
  FILES ${intl}/libintl.h ${intl}/intl.c
  CONFIGURE ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/include <INSTALL_DIR>/lib
    && ${CMAKE_COMMAND} -E copy ${intl}/libintl.h <INSTALL_DIR>/include
    && ${LG4C_CC} -O2 -Wall -Wextra -Werror -I${intl} -c ${intl}/intl.c -o <BINARY_DIR>/intl.o
    && ${LG4C_HOST}-ar rcs <INSTALL_DIR>/lib/libintl.a <BINARY_DIR>/intl.o
  MESON -Dprefer_static=false -Dtests=false -Dinstalled_tests=false -Dnls=disabled -Dman=false -Dgtk_doc=false
    -Ddtrace=false -Dsystemtap=false -Dsysprof=disabled -Dxattr=false -Dselinux=disabled -Dlibmount=disabled
    -Dlibelf=disabled)
