# Reads the values the office view and the shell must agree on from hosting.json.
set(_hosting_file "${CMAKE_SOURCE_DIR}/hosting.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_hosting_file}")
file(READ "${_hosting_file}" _hosting_json)
string(JSON TELLARO_SCHEME GET "${_hosting_json}" scheme)
string(JSON TELLARO_HOST GET "${_hosting_json}" host)
string(JSON TELLARO_BRIDGE_OBJECT GET "${_hosting_json}" bridgeObject)
string(JSON TELLARO_HOSTED_FLAG GET "${_hosting_json}" hostedFlag)
string(JSON TELLARO_COMPANION_PORT GET "${_hosting_json}" companionPort)
configure_file("${CMAKE_SOURCE_DIR}/cmake/hosting_config.hpp.in"
               "${CMAKE_BINARY_DIR}/generated/hosting_config.hpp" @ONLY)
