# Pango's Windows font backend and its cairo glue; none of fontconfig, FreeType, Xft or libthai.
# Meson names the system libraries it found by their full path in the build machine's compiler;
# its users ask their own linker for them by name.
windows_library(pango1.0 VERSION 1.50.12+ds-1
  DEPENDS zlib libpng pixman libffi pcre2 glib2.0 fribidi harfbuzz cairo
  LEAVE_OUT utils examples tests tools
  MESON -Dintrospection=disabled -Dfontconfig=disabled -Dfreetype=disabled -Dcairo=enabled -Dxft=disabled
    -Dlibthai=disabled -Dsysprof=disabled -Dgtk_doc=false -Dinstall-tests=false
  EDITS "lib/pkgconfig/*.pc" "/[^ ]*/lib([a-z0-9_]+)\\.a" "-l\\1")
