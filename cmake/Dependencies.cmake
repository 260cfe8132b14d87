# Every outside library a target links, found once. wxWidgets is found only when the GUI is
# built, and only the GUI layers link it, so nothing below the GUI can include it. A library
# arrives here with the first target that links it (libudev with the serial ports).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
if(LG4C_BUILD_PROGRAM)
  pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo-pdf)
  pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)  # the per-logger .xlsx workbooks
endif()
if(UNIX)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)  # Unicode normalisation
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)  # top-level windows, for the companion restart
  pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)   # serial port enumeration
  pkg_check_modules(GSF REQUIRED IMPORTED_TARGET libgsf-1)  # the workbook's container (Windows: its own)
endif()
if(WIN32)
  # Standalone Asio is a header tree: in the system's include folder on Linux, in its own
  # prefix for Windows (cmake/mingw-w64-x86_64.cmake). Its sockets need Winsock.
  find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
  include_directories(SYSTEM ${ASIO_INCLUDE_DIR})
  link_libraries(ws2_32 mswsock)
endif()
if(LG4C_BUILD_GUI)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base html adv net)
  # One target that carries wxWidgets' flags to whoever links it (the GUI layers alone).
  add_library(lg4c_wx INTERFACE)
  target_include_directories(lg4c_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(lg4c_wx INTERFACE ${wxWidgets_DEFINITIONS}
                                               $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
  target_compile_options(lg4c_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(lg4c_wx INTERFACE ${wxWidgets_LIBRARIES})
endif()
