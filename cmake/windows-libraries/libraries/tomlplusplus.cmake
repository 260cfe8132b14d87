# Header-only; the archive here does not serve its source package, and its -dev package of the
# same version carries the whole library: the headers and a pkg-config file.
set(tomlplusplus_pc "${CMAKE_BINARY_DIR}/work/tomlplusplus/tomlplusplus.pc")
windows_library(tomlplusplus VERSION 3.3.0+ds-1 HEADERS libtomlplusplus-dev
  INSTALL ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/include/toml++ <INSTALL_DIR>/lib/pkgconfig
    && ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/include/toml++ <INSTALL_DIR>/include/toml++
    && ${CMAKE_COMMAND} -E copy ${tomlplusplus_pc} <INSTALL_DIR>/lib/pkgconfig)
file(WRITE "${tomlplusplus_pc}" "prefix=${tomlplusplus_PREFIX}
includedir=\${prefix}/include
Name: tomlplusplus
Description: TOML config file parser and serializer (header-only)
Version: 3.3.0
Cflags: -I\${includedir}
")
