# Header-only, from its -dev package of the version (the archive here does not serve its source).
windows_library(asio VERSION 1:1.22.1-1 HEADERS libasio-dev
  INSTALL ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/include/asio
    && ${CMAKE_COMMAND} -E copy_directory <SOURCE_DIR>/include/asio <INSTALL_DIR>/include/asio
    && ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/include/asio.hpp <INSTALL_DIR>/include)
