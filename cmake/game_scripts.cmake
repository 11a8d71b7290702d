# The compiled game scripts: each papyrus/<Class>.psc becomes <build>/scripts/<Class>.pex through
# the project's own compiler, tools/pex/. A cross-build makes that tool for the build machine as
# a project of its own, since its Windows programs cannot run here.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/pex ${CMAKE_BINARY_DIR}/tools/pex)
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(KORVANE_HOST_PEX_DIR ${CMAKE_BINARY_DIR}/host-tools/pex)
  set(KORVANE_PEX_TOOL ${KORVANE_HOST_PEX_DIR}/korvane-pex)
  set(launcher)
  if(KORVANE_CCACHE)
    set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${KORVANE_CCACHE})
  endif()
  ExternalProject_Add(korvane_pex_host
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/pex
    BINARY_DIR ${KORVANE_HOST_PEX_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release ${launcher}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${KORVANE_PEX_TOOL})
  set(KORVANE_PEX_TOOL_DEPENDS korvane_pex_host ${KORVANE_PEX_TOOL})
else()
  set(KORVANE_PEX_TOOL $<TARGET_FILE:korvane-pex>)
  set(KORVANE_PEX_TOOL_DEPENDS korvane-pex)
endif()

file(GLOB KORVANE_SCRIPT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/papyrus/*.psc)
set(KORVANE_COMPILED_SCRIPTS)
foreach(source ${KORVANE_SCRIPT_SOURCES})
  get_filename_component(class ${source} NAME_WE)
  set(compiled ${CMAKE_BINARY_DIR}/scripts/${class}.pex)
  add_custom_command(OUTPUT ${compiled}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/scripts
    COMMAND ${KORVANE_PEX_TOOL} ${source} ${compiled}
    DEPENDS ${source} ${KORVANE_PEX_TOOL_DEPENDS}
    COMMENT "Compiling the game script ${class}.pex"
    VERBATIM)
  list(APPEND KORVANE_COMPILED_SCRIPTS ${compiled})
endforeach()
add_custom_target(korvane_scripts ALL DEPENDS ${KORVANE_COMPILED_SCRIPTS})
