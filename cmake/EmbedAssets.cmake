# Asset table built into the program: every file of assets/ with a known extension,
# plus the certificate bundle assembled from the system's certificate store.
set(LG4C_ASSET_EXTENSIONS png bmp htb icns ico chm crt jpg jpeg gif sql txt pdf)

function(lg4c_embed_assets out_cpp)
  set(globs)
  foreach(ext ${LG4C_ASSET_EXTENSIONS})
    list(APPEND globs ${PROJECT_SOURCE_DIR}/assets/*.${ext})
  endforeach()
  file(GLOB asset_files CONFIGURE_DEPENDS ${globs})

  set(bundle ${CMAKE_BINARY_DIR}/generated/assets/gd_bundle.crt)
  add_custom_command(
    OUTPUT ${bundle}
    COMMAND ${CMAKE_COMMAND} -DOUT=${bundle} -P ${PROJECT_SOURCE_DIR}/cmake/MakeCaBundle.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/MakeCaBundle.cmake
    COMMENT "Assembling gd_bundle.crt from the system certificate store"
    VERBATIM)

  list(APPEND asset_files ${bundle})
  string(REPLACE ";" "|" file_list "${asset_files}")
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${file_list}" -DOUT=${out_cpp}
            -P ${PROJECT_SOURCE_DIR}/cmake/GenerateAssetTable.cmake
    DEPENDS ${asset_files} ${PROJECT_SOURCE_DIR}/cmake/GenerateAssetTable.cmake
    COMMENT "Generating the embedded asset table"
    VERBATIM)
endfunction()
