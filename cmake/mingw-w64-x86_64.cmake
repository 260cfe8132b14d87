# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-x86-64,
# binutils-mingw-w64-x86-64), and runs what it builds under Wine.
#
# The libraries come from LG4C_WINDOWS_PREFIXES: a list of installation prefixes, one per library,
# as cmake/windows-libraries builds them. Without it, the list is read from
# LG4C_WINDOWS_PREFIXES_FILE (default: prefixes.cmake in LG4C_WINDOWS_CACHE, the variable or the
# environment's, else /var/cache/lg4c-windows), which that build writes.
# Nothing of the build machine's own /usr is searched.
#
# The POSIX thread model of the compiler is used: the win32 model of GCC 12 has no std::thread.
# Everything is linked statically, so the programs need no DLL beside them (the GCC runtime,
# libstdc++ and winpthreads included).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LG4C_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LG4C_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LG4C_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LG4C_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${LG4C_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${LG4C_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Passed on to try_compile projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LG4C_WINDOWS_PREFIXES LG4C_WINDOWS_PREFIXES_FILE)

if(NOT LG4C_WINDOWS_PREFIXES)
  if(NOT LG4C_WINDOWS_PREFIXES_FILE)
    if(NOT LG4C_WINDOWS_CACHE)
      set(LG4C_WINDOWS_CACHE "$ENV{LG4C_WINDOWS_CACHE}")
    endif()
    if(NOT LG4C_WINDOWS_CACHE)
      set(LG4C_WINDOWS_CACHE /var/cache/lg4c-windows)
    endif()
    set(LG4C_WINDOWS_PREFIXES_FILE "${LG4C_WINDOWS_CACHE}/prefixes.cmake")
  endif()
  if(NOT EXISTS "${LG4C_WINDOWS_PREFIXES_FILE}")
    message(FATAL_ERROR "No Windows libraries: ${LG4C_WINDOWS_PREFIXES_FILE} is missing (cmake/windows-libraries writes it)")
  endif()
  include("${LG4C_WINDOWS_PREFIXES_FILE}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${LG4C_MINGW_TRIPLET} ${LG4C_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefixes' .pc files.
set(pc_dirs)
foreach(prefix ${LG4C_WINDOWS_PREFIXES})
  list(APPEND pc_dirs ${prefix}/lib/pkgconfig ${prefix}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" pc_dirs "${pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine (package wine64).
find_program(LG4C_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(LG4C_WINE64 NAMES wine64)
if(LG4C_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LG4C_WINE64})
endif()
