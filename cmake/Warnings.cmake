# Warnings for our own targets; third-party headers come in as system includes.
function(lg4c_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
endfunction()

# One library per layer. Every layer sees src/ as its include root, so includes read
# like the layer map: #include "orvakit/util/log.h".
function(lg4c_layer target)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${L_DEPENDS} PRIVATE ${L_PRIVATE_DEPENDS})
  lg4c_warnings(${target})
endfunction()
