# windows_library(NAME ...): one third-party library built for Windows from Debian's source of a
# pinned version into its own prefix, ${LG4C_WINDOWS_CACHE}/NAME-VERSION (an epoch's colon left
# out of the name). A prefix whose .complete stamp holds the digest of its recipe (the recipe
# file, its helper files and the digests of the libraries it builds on) is kept as it is;
# otherwise the library is fetched, built and installed anew.
#
#   VERSION v           Debian's version of the source package (the pin)
#   PACKAGE p           Debian's source package, when it is not NAME
#   FROM upstream       the upstream tarball of the version alone (Debian's diff is not served)
#   HEADERS pkg         header-only: the -dev package of the version instead of the source
#   DEPENDS a b         libraries built before this one, whose prefixes its build searches
#   CMAKE args          a CMake project, configured with the project's toolchain file
#   MESON args          a Meson project, with a cross file reading only DEPENDS' .pc files
#   CONFIGURE/BUILD/INSTALL cmd   commands of their own (run in the build folder, or in the
#                       source tree with IN_SOURCE); `&&` separates commands. With CMAKE or
#                       MESON, CONFIGURE runs before the project's configuration, INSTALL after
#                       its installation.
#   MESON_SEARCH        the Meson build also searches the library's own prefix
#   LEAVE_OUT a b       folders of a Meson project left out of its build (programs, tests and
#                       examples that have no option of their own to turn them off)
#   EDITS file rx repl  after installing, each line of the files (globs below the prefix) that
#                       matches rx is rewritten (repeatable)
#   FILES f             helper files of the recipe (their text is part of its digest)
#
# Each recipe sees the prefixes of the libraries read before it as ${NAME_PREFIX}, and
# ${LG4C_HOST}, ${LG4C_CC}, ${LG4C_CXX}, ${LG4C_JOBS} for its commands.
include(ExternalProject)

function(windows_library name)
  cmake_parse_arguments(PARSE_ARGV 1 lib "IN_SOURCE;MESON_SEARCH" "VERSION;PACKAGE;FROM;HEADERS"
    "DEPENDS;CMAKE;MESON;CONFIGURE;BUILD;INSTALL;EDITS;FILES;LEAVE_OUT")
  if(NOT lib_VERSION)
    message(FATAL_ERROR "${name}: no VERSION")
  endif()
  if(NOT lib_PACKAGE)
    set(lib_PACKAGE ${name})
  endif()
  string(REGEX REPLACE "^[0-9]+:" "" version_in_name "${lib_VERSION}")
  set(prefix "${LG4C_WINDOWS_CACHE}/${name}-${version_in_name}")
  set(${name}_PREFIX "${prefix}" PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY LG4C_WINDOWS_ALL_PREFIXES "${prefix}")

  # The digest: what the build is made of besides the compiler.
  file(READ "${CMAKE_CURRENT_LIST_FILE}" recipe)
  foreach(helper IN LISTS lib_FILES)
    file(READ "${helper}" text)
    string(APPEND recipe "${text}")
  endforeach()
  set(dependency_prefixes)
  foreach(dependency IN LISTS lib_DEPENDS)
    if(NOT DEFINED ${dependency}_PREFIX)
      message(FATAL_ERROR "${name} builds on ${dependency}, which is not read before it")
    endif()
    get_property(digest GLOBAL PROPERTY LG4C_WINDOWS_DIGEST_${dependency})
    string(APPEND recipe "${dependency} ${digest}\n")
    list(APPEND dependency_prefixes "${${dependency}_PREFIX}")
  endforeach()
  string(SHA256 digest "${lib_VERSION}\n${recipe}")
  set_property(GLOBAL PROPERTY LG4C_WINDOWS_DIGEST_${name} ${digest})

  set(wanted ON)
  if(LG4C_WINDOWS_LIBRARIES AND NOT name IN_LIST LG4C_WINDOWS_LIBRARIES)
    set(wanted OFF)
  endif()
  set(stamp "")
  if(EXISTS "${prefix}/.complete")
    file(STRINGS "${prefix}/.complete" stamp LIMIT_COUNT 1)
  endif()
  if(stamp STREQUAL digest OR NOT wanted)
    add_custom_target(${name})
    if(wanted)
      message(STATUS "${name} ${lib_VERSION}: built already")
    endif()
    return()
  endif()
  message(STATUS "${name} ${lib_VERSION}: to be built into ${prefix}")

  set(steps "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/steps.cmake")
  set(fetch ${CMAKE_COMMAND} -DSTEP=fetch -DPACKAGE=${lib_PACKAGE} -DVERSION=${lib_VERSION} -DSOURCE=<SOURCE_DIR>)
  if(lib_HEADERS)
    list(APPEND fetch -DFROM=headers -DHEADERS=${lib_HEADERS})
  elseif(lib_FROM)
    list(APPEND fetch -DFROM=${lib_FROM})
  endif()
  list(APPEND fetch -P ${steps})

  set(work "${CMAKE_BINARY_DIR}/work/${name}")
  if(DEFINED lib_CMAKE)
    # The toolchain file reads the prefixes of the libraries this one builds on from a file.
    set(searched "${work}/prefixes.cmake")
    list(JOIN dependency_prefixes "]==] [==[" text)
    if(dependency_prefixes)
      set(text "[==[${text}]==]")
    endif()
    file(WRITE "${searched}" "set(LG4C_WINDOWS_PREFIXES ${text})\n")
    set(configure ${LG4C_WRAPPER} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G Ninja
      -DCMAKE_TOOLCHAIN_FILE=${LG4C_TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
      -DBUILD_SHARED_LIBS=OFF -DLG4C_WINDOWS_PREFIXES_FILE=${searched} ${lib_CMAKE})
    set(build ${LG4C_WRAPPER} ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${LG4C_JOBS})
    set(install ${CMAKE_COMMAND} --install <BINARY_DIR>)
  elseif(DEFINED lib_MESON)
    # Meson's pkg-config reads only the .pc files of the libraries the recipe builds on.
    set(pc_dirs)
    foreach(dependency_prefix IN LISTS dependency_prefixes)
      list(APPEND pc_dirs "'${dependency_prefix}/lib/pkgconfig'" "'${dependency_prefix}/share/pkgconfig'")
    endforeach()
    list(JOIN pc_dirs ", " pc_dirs)
    set(cross "${work}/windows-cross.ini")
    set(search_args "")
    if(lib_MESON_SEARCH)
      set(search_args "
[built-in options]
c_args = ['-I${prefix}/include']
cpp_args = ['-I${prefix}/include']
c_link_args = ['-L${prefix}/lib']
cpp_link_args = ['-L${prefix}/lib']
")
    endif()
    file(WRITE "${cross}" "[binaries]
c = '${LG4C_CC}'
cpp = '${LG4C_CXX}'
ar = '${LG4C_HOST}-ar'
strip = '${LG4C_HOST}-strip'
windres = '${LG4C_HOST}-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = [${pc_dirs}]

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
${search_args}")
    # Meson configures only an empty folder: one below the build folder, made anew.
    set(configure ${CMAKE_COMMAND} -E remove_directory <BINARY_DIR>/meson
      COMMAND ${LG4C_WRAPPER} meson setup <BINARY_DIR>/meson <SOURCE_DIR> --cross-file ${cross}
      --prefix <INSTALL_DIR> --libdir lib --buildtype release --default-library static -Dprefer_static=true
      --wrap-mode nodownload ${lib_MESON})
    set(build ${LG4C_WRAPPER} meson compile -C <BINARY_DIR>/meson -j ${LG4C_JOBS})
    set(install meson install -C <BINARY_DIR>/meson --no-rebuild)
  endif()
  # Commands of a recipe's own run before a CMake or Meson project is configured, and after it
  # is installed.
  if(DEFINED lib_CMAKE OR DEFINED lib_MESON)
    if(lib_CONFIGURE)
      string(REPLACE "&&" "COMMAND" commands "${lib_CONFIGURE}")
      set(configure ${commands} COMMAND ${configure})
    endif()
    if(lib_INSTALL)
      string(REPLACE "&&" "COMMAND" commands "${lib_INSTALL}")
      list(APPEND install COMMAND ${commands})
    endif()
  else()
    foreach(step CONFIGURE BUILD INSTALL)
      string(REPLACE "&&" "COMMAND" commands "${lib_${step}}")
      string(TOLOWER ${step} variable)
      set(${variable} ${commands})
    endforeach()
    if(NOT configure)
      set(configure ${CMAKE_COMMAND} -E true)
    endif()
    if(NOT build)
      set(build ${CMAKE_COMMAND} -E true)
    endif()
  endif()

  if(lib_LEAVE_OUT)
    string(REPLACE ";" "," lib_LEAVE_OUT "${lib_LEAVE_OUT}")
    set(configure ${CMAKE_COMMAND} -DSTEP=leave-out -DSOURCE=<SOURCE_DIR> "-DFOLDERS=${lib_LEAVE_OUT}" -P ${steps}
      COMMAND ${configure})
  endif()

  set(after_install)
  if(lib_EDITS)
    set(edits_file "${work}/edits.cmake")
    set(text "set(files)\nset(edits)\n")
    set(items ${lib_EDITS})
    while(items)
      list(POP_FRONT items glob expression replacement)
      string(APPEND text "list(APPEND files [==[${glob}]==])\n"
        "list(APPEND edits [==[${expression}]==] [==[${replacement}]==])\n")
    endwhile()
    file(WRITE "${edits_file}" "${text}")
    list(APPEND after_install COMMAND ${CMAKE_COMMAND} -DSTEP=edit -DPREFIX=<INSTALL_DIR> -DEDITS=${edits_file}
      -P ${steps})
  endif()

  set(place)
  if(lib_IN_SOURCE)
    set(place BUILD_IN_SOURCE ON)
  endif()
  ExternalProject_Add(${name}
    PREFIX "${work}"
    SOURCE_DIR "${work}/source"
    INSTALL_DIR "${prefix}"
    ${place}
    DOWNLOAD_COMMAND ${fetch}
    CONFIGURE_COMMAND ${configure}
    BUILD_COMMAND ${build}
    INSTALL_COMMAND ${install} ${after_install}
      COMMAND ${CMAKE_COMMAND} -DSTEP=stamp -DPREFIX=<INSTALL_DIR> -DDIGEST=${digest} -P ${steps}
    DEPENDS ${lib_DEPENDS}
    USES_TERMINAL_BUILD ON
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  # The prefix is emptied before the library is configured into it.
  ExternalProject_Add_Step(${name} clean_prefix
    COMMAND ${CMAKE_COMMAND} -DSTEP=clean -DPREFIX=<INSTALL_DIR> -P ${steps}
    DEPENDEES download DEPENDERS configure)
endfunction()
