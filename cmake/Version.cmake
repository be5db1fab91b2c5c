# The application's version has one source, the repository's package.json,
# which the office view and the companion read as well.
set(_package_file "${CMAKE_CURRENT_LIST_DIR}/../package.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_package_file}")
file(READ "${_package_file}" _package_json)
string(JSON TELLARO_VERSION GET "${_package_json}" version)
configure_file("${CMAKE_CURRENT_LIST_DIR}/app_version.hpp.in"
               "${CMAKE_BINARY_DIR}/generated/app_version.hpp" @ONLY)
