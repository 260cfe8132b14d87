windows_library(fmtlib VERSION 9.1.0+ds1-2 CMAKE -DFMT_DOC=OFF -DFMT_TEST=OFF)
