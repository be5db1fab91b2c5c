# Generates the embedded asset table from OFFICE_DIST at build time. The glob is
# re-checked on every build, so a rebuilt office view (new hashed names) is picked up.
set(OFFICE_DIST "${CMAKE_SOURCE_DIR}/office/dist" CACHE PATH "Built office view to embed")
find_program(NODE_EXECUTABLE node REQUIRED)

file(GLOB_RECURSE _office_files CONFIGURE_DEPENDS "${OFFICE_DIST}/*")
if(NOT EXISTS "${OFFICE_DIST}/index.html")
  message(FATAL_ERROR "OFFICE_DIST (${OFFICE_DIST}) has no index.html: build the office view first")
endif()

# A file that changes only when the set of files does, so a removed file also
# triggers regeneration.
list(SORT _office_files)
string(REPLACE ";" "\n" _office_file_list "${_office_files}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/office_files.txt" CONTENT "${_office_file_list}\n" @ONLY)

set(TELLARO_ASSET_TABLE "${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp")
add_custom_command(
  OUTPUT "${TELLARO_ASSET_TABLE}"
  COMMAND "${NODE_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/embed_assets.mjs" "${OFFICE_DIST}" "${TELLARO_ASSET_TABLE}"
  DEPENDS "${CMAKE_SOURCE_DIR}/cmake/embed_assets.mjs" "${CMAKE_BINARY_DIR}/generated/office_files.txt" ${_office_files}
  COMMENT "Embedding the office view from ${OFFICE_DIST}"
  VERBATIM)
