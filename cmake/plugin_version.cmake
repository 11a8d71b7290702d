# The plugin's version as the build uses it (the DLL's version resource, the release archive's
# name), read from the one place it is set: kPluginVersion in plugin/plugin_version.h.
set(KORVANE_VERSION_HEADER ${CMAKE_SOURCE_DIR}/plugin/plugin_version.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${KORVANE_VERSION_HEADER})
file(STRINGS ${KORVANE_VERSION_HEADER} KORVANE_VERSION_LINE
  REGEX "^constexpr uint32_t kPluginVersion = 0x[0-9A-Fa-f]+;")
string(REGEX MATCH "0x[0-9A-Fa-f]+" KORVANE_VERSION_NUMBER "${KORVANE_VERSION_LINE}")
if(NOT KORVANE_VERSION_NUMBER)
  message(FATAL_ERROR "No kPluginVersion = 0x...; line in ${KORVANE_VERSION_HEADER}")
endif()
math(EXPR KORVANE_VERSION_MAJOR "${KORVANE_VERSION_NUMBER} >> 16")
math(EXPR KORVANE_VERSION_MINOR "(${KORVANE_VERSION_NUMBER} >> 8) & 255")
math(EXPR KORVANE_VERSION_PATCH "${KORVANE_VERSION_NUMBER} & 255")
set(KORVANE_VERSION "${KORVANE_VERSION_MAJOR}.${KORVANE_VERSION_MINOR}.${KORVANE_VERSION_PATCH}")
