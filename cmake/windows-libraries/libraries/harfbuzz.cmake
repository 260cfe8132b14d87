# Shaping only: no FreeType, GLib, ICU or cairo glue (pango reads a Windows font's tables itself).
windows_library(harfbuzz VERSION 6.0.0+dfsg-3
  MESON -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled -Dicu=disabled -Dfreetype=disabled
    -Dgraphite2=disabled -Dtests=disabled -Ddocs=disabled -Dintrospection=disabled -Dbenchmark=disabled)
