# The product's version has one home, package.json: the interface imports it from there, and the host
# (the --aide text, the collaboration server's default app_version, the Windows version resource and
# the setup file's name) reads it here as KALUMO_VERSION.
file(READ "${PROJECT_SOURCE_DIR}/package.json" paquet_json)
string(JSON KALUMO_VERSION GET "${paquet_json}" version)
if(NOT KALUMO_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "package.json : la version « ${KALUMO_VERSION} » n'est pas de la forme A.B.C.")
endif()
# Its three numbers, for the Windows version resource.
set(KALUMO_VERSION_MAJEURE ${CMAKE_MATCH_1})
set(KALUMO_VERSION_MINEURE ${CMAKE_MATCH_2})
set(KALUMO_VERSION_CORRECTIVE ${CMAKE_MATCH_3})
# A new version is a new configuration.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/package.json")
add_compile_definitions(KALUMO_VERSION="${KALUMO_VERSION}")
