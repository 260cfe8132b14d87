# Debian's changes to pixman are not served here; its upstream tarball of the version is.
windows_library(pixman VERSION 0.42.2-1 FROM upstream
  MESON -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled -Dtimers=false -Dgnuplot=false)
