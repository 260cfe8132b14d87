# The library alone: its programs and tests are not built.
windows_library(fribidi VERSION 1.0.8-2.1 LEAVE_OUT bin test MESON -Ddocs=false -Ddeprecated=false)
