# The 8-bit library alone. Its users must not take its functions for imports from a DLL.
windows_library(pcre2 VERSION 10.42-1
  CMAKE -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_SUPPORT_JIT=OFF
  EDITS lib/pkgconfig/libpcre2-8.pc "^Cflags: (.*)$" "Cflags: \\1 -DPCRE2_STATIC")
