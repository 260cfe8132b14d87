# Recipes of the graphics libraries (read by scripts/build-windows.sh): zlib and libpng, and the
# stack of the PDF report, cairo and pango, on Windows' own font and drawing backends (no
# fontconfig, no FreeType). All of them static.

pins+=(
  [zlib]=1:1.2.13.dfsg-1
  [libpng]=1.6.39-2+deb12u5
  [pixman]=0.42.2-1
  [libffi]=3.4.4-1
  [pcre2]=10.42-1
  [glib2.0]=2.74.6-2+deb12u9
  [fribidi]=1.0.8-2.1
  [harfbuzz]=6.0.0+dfsg-3
  [cairo]=1.16.0-7
  [pango1.0]=1.50.12+ds-1
)
library_order+=(zlib libpng pixman libffi pcre2 glib2.0 fribidi harfbuzz cairo pango1.0)
# Debian's source package of a library whose name here is not the package's own.
source_packages[libpng]=libpng1.6
# Debian's changes to pixman are not served here; its upstream tarball of the version is.
upstream_only[pixman]=1

# A Meson cross file for the compiler of the build, whose pkg-config reads only the .pc files
# of the libraries named, and whose compiler and linker search $search_prefix too when it is
# set. No program built for Windows is run during the build.
write_meson_cross() {
  local file=$1 name dirs=""; shift
  for name in "$@"; do
    dirs+="${dirs:+, }'$(prefix_of "$name")/lib/pkgconfig', '$(prefix_of "$name")/share/pkgconfig'"
  done
  cat > "$file" <<EOF
[binaries]
c = '$host-gcc-posix'
cpp = '$host-g++-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = [$dirs]

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  [ -n "${search_prefix:-}" ] || return 0
  cat >> "$file" <<EOF

[built-in options]
c_args = ['-I$search_prefix/include']
cpp_args = ['-I$search_prefix/include']
c_link_args = ['-L$search_prefix/lib']
cpp_link_args = ['-L$search_prefix/lib']
EOF
}

# Configures, builds and installs a Meson project for Windows, static, against the prefixes of
# the libraries in DEPENDENCIES (a space-separated list). Subprojects are never downloaded.
meson_library() {
  local source=$1 prefix=$2 dependencies=$3; shift 3
  local cross
  cross=$(dirname "$source")/windows-cross.ini
  # shellcheck disable=SC2086
  write_meson_cross "$cross" $dependencies
  step meson setup "$source/build-windows" "$source" --cross-file "$cross" --prefix "$prefix" --libdir lib \
    --buildtype release --default-library static -Dprefer_static=true --wrap-mode nodownload "$@" >/dev/null
  step meson compile -C "$source/build-windows" -j "$jobs" >/dev/null
  meson install -C "$source/build-windows" --no-rebuild >/dev/null
}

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

recipe_pixman() {
  meson_library "$1" "$2" "" -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled -Dtimers=false \
    -Dgnuplot=false
}

recipe_libffi() {
  local source=$1 prefix=$2
  (cd "$source" && ./configure --quiet --host=$host --prefix="$prefix" --disable-shared --enable-static \
     --disable-docs --disable-multi-os-directory CC=$host-gcc-posix >/dev/null &&
   step make -s -j "$jobs" >/dev/null && make -s install >/dev/null)
  # Debian's libffi.pc leaves out the library's folder (the system's own one there).
  sed -i 's|^Libs: -lffi$|Libs: -L${libdir} -lffi|' "$prefix/lib/pkgconfig/libffi.pc"
}

# The 8-bit library alone. Its users must not take its functions for imports from a DLL.
recipe_pcre2() {
  local prefix=$2
  cmake_library "$1" "$prefix" -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF \
    -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_SUPPORT_JIT=OFF
  sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DPCRE2_STATIC|' "$prefix/lib/pkgconfig/libpcre2-8.pc"
}

# GLib looks for libintl and would otherwise fetch a subproject. The program ships no message
# catalogs, so a gettext library would only ever answer the untranslated text: a few functions
# of our own that do just that stand in for it (lib/libintl.a in GLib's prefix), instead of
# building the whole of gettext's runtime for nothing.
write_intl_stand_in() {
  local prefix=$1 work=$2
  mkdir -p "$prefix/include" "$prefix/lib" "$work"
  cat > "$prefix/include/libintl.h" <<'EOF'
/* Message lookups without catalogs: every text comes back untranslated. */
#ifndef LIBINTL_H
#define LIBINTL_H
#include <locale.h>
/* Windows' <locale.h> has no category for messages; setlocale() answers NULL for this one. */
#ifndef LC_MESSAGES
#define LC_MESSAGES 1729
#endif
/* A format string passed through stays checked against its arguments. */
#ifdef __GNUC__
#define INTL_FORMAT_ARG(n) __attribute__((format_arg(n)))
#else
#define INTL_FORMAT_ARG(n)
#endif
#ifdef __cplusplus
extern "C" {
#endif
char *gettext(const char *msgid) INTL_FORMAT_ARG(1);
char *dgettext(const char *domain, const char *msgid) INTL_FORMAT_ARG(2);
char *dcgettext(const char *domain, const char *msgid, int category) INTL_FORMAT_ARG(2);
char *ngettext(const char *msgid, const char *msgid_plural, unsigned long n) INTL_FORMAT_ARG(1) INTL_FORMAT_ARG(2);
char *dngettext(const char *domain, const char *msgid, const char *msgid_plural, unsigned long n)
    INTL_FORMAT_ARG(2) INTL_FORMAT_ARG(3);
char *dcngettext(const char *domain, const char *msgid, const char *msgid_plural, unsigned long n, int category)
    INTL_FORMAT_ARG(2) INTL_FORMAT_ARG(3);
char *textdomain(const char *domain);
char *bindtextdomain(const char *domain, const char *dirname);
char *bind_textdomain_codeset(const char *domain, const char *codeset);
#ifdef __cplusplus
}
#endif
#endif
EOF
  cat > "$work/intl.c" <<'EOF'
#include <libintl.h>

static char default_domain[] = "messages";

char *gettext(const char *msgid) { return (char *)msgid; }
char *dgettext(const char *domain, const char *msgid) { (void)domain; return (char *)msgid; }
char *dcgettext(const char *domain, const char *msgid, int category) {
  (void)domain; (void)category; return (char *)msgid;
}
char *ngettext(const char *msgid, const char *msgid_plural, unsigned long n) {
  return (char *)(n == 1 ? msgid : msgid_plural);
}
char *dngettext(const char *domain, const char *msgid, const char *msgid_plural, unsigned long n) {
  (void)domain; return ngettext(msgid, msgid_plural, n);
}
char *dcngettext(const char *domain, const char *msgid, const char *msgid_plural, unsigned long n, int category) {
  (void)domain; (void)category; return ngettext(msgid, msgid_plural, n);
}
char *textdomain(const char *domain) { return domain ? (char *)domain : default_domain; }
char *bindtextdomain(const char *domain, const char *dirname) { (void)domain; return (char *)dirname; }
char *bind_textdomain_codeset(const char *domain, const char *codeset) { (void)domain; return (char *)codeset; }
EOF
  step $host-gcc-posix -O2 -Wall -Wextra -Werror -I"$prefix/include" -c "$work/intl.c" -o "$work/intl.o"
  $host-ar rcs "$prefix/lib/libintl.a" "$work/intl.o"
}

# Leaves the named folders of a Meson project out of its build (programs, tests and examples
# the report does not need, and that have no option of their own to turn them off).
leave_out_subdirs() {
  local source=$1 folder; shift
  for folder in "$@"; do sed -i "/^subdir('$folder')/d" "$source/meson.build"; done
}

# Without tests, documentation, translations or the Linux extras. Meson finds the intl stand-in
# in GLib's own prefix, and takes it only where static linking is not preferred (a static
# libintl would have it look for a libiconv too, which Windows does without; nothing GLib links
# has further libraries of its own).
recipe_glib2.0() {
  local source=$1 prefix=$2
  write_intl_stand_in "$prefix" "$(dirname "$source")/intl"
  search_prefix=$prefix meson_library "$source" "$prefix" "zlib libffi pcre2" \
    -Dprefer_static=false -Dtests=false -Dinstalled_tests=false -Dnls=disabled -Dman=false -Dgtk_doc=false -Ddtrace=false \
    -Dsystemtap=false -Dsysprof=disabled -Dxattr=false -Dselinux=disabled -Dlibmount=disabled -Dlibelf=disabled
}

# The programs of the source tree (its test, bin folders) are not built: the library alone.
recipe_fribidi() {
  leave_out_subdirs "$1" bin test
  meson_library "$1" "$2" "" -Ddocs=false -Ddeprecated=false
}

# Shaping only: no FreeType, GLib, ICU or cairo glue (pango reads a Windows font's tables itself).
recipe_harfbuzz() {
  meson_library "$1" "$2" "" -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled -Dicu=disabled \
    -Dfreetype=disabled -Dgraphite2=disabled -Dtests=disabled -Ddocs=disabled -Dintrospection=disabled \
    -Dbenchmark=disabled
}

# Images, PDF and Windows' own surfaces and fonts (GDI): no FreeType, fontconfig or X. Only the
# library folder is built. A static cairo must not expect its DLL entry point to set it up. Its
# configure looks for zlib (which PDF needs) with the compiler alone, not with pkg-config.
recipe_cairo() {
  local source=$1 prefix=$2 deps="zlib libpng pixman" name dirs=""
  for name in $deps; do dirs+="${dirs:+:}$(prefix_of "$name")/lib/pkgconfig"; done
  # Debian's patches change configure.ac and Makefile.am for what a static library does not use
  # (the performance tools, maintainer mode, a shared library's exports): the shipped configure
  # and Makefile.in stay, instead of make regenerating them with other autotools.
  (cd "$source" && touch aclocal.m4 && find . -name Makefile.in -exec touch {} + && touch configure config.h.in)
  (cd "$source" && PKG_CONFIG_LIBDIR=$dirs PKG_CONFIG_PATH="" ./configure --quiet --host=$host --prefix="$prefix" \
     --disable-shared --enable-static --enable-win32 --enable-win32-font --enable-png --enable-pdf \
     --disable-ps --enable-svg --disable-script --disable-ft --disable-fc --disable-xlib --disable-xcb \
     --disable-quartz --disable-gobject --disable-trace --disable-interpreter --disable-symbol-lookup \
     --disable-valgrind --disable-gtk-doc --disable-full-testing --enable-pthread=no \
     CC=$host-gcc-posix CPPFLAGS="-DCAIRO_WIN32_STATIC_BUILD -I$(prefix_of zlib)/include" \
     LDFLAGS="-L$(prefix_of zlib)/lib" CFLAGS=-O2 >/dev/null &&
   step make -s -j "$jobs" -C src >/dev/null && make -s -C src install >/dev/null)
  # Its users link GDI and AlphaBlend's library too, which its .pc leaves out, and the compiler's
  # checking string functions (its configure builds with _FORTIFY_SOURCE).
  sed -i -e 's|^Cflags: \(.*\)$|Cflags: \1 -DCAIRO_WIN32_STATIC_BUILD|' \
    -e 's|^Libs.private: \(.*\)$|Libs.private: \1 -lgdi32 -lmsimg32 -lssp|' "$prefix/lib/pkgconfig/cairo.pc"
}

# Pango's Windows font backend and its cairo glue; none of fontconfig, FreeType, Xft or libthai.
recipe_pango1.0() {
  local source=$1
  leave_out_subdirs "$source" utils examples tests tools
  meson_library "$source" "$2" "zlib libpng pixman libffi pcre2 glib2.0 fribidi harfbuzz cairo" \
    -Dintrospection=disabled -Dfontconfig=disabled -Dfreetype=disabled -Dcairo=enabled -Dxft=disabled \
    -Dlibthai=disabled -Dsysprof=disabled -Dgtk_doc=false -Dinstall-tests=false
  # Meson names the system libraries it found by their full path in the build machine's
  # compiler; their users ask their own linker for them by name.
  sed -i -E 's|/[^ ]*/lib([a-z0-9_]+)\.a|-l\1|g' "$2"/lib/pkgconfig/*.pc
}
