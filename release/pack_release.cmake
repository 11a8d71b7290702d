# Packs the release archive as mod managers install it, its top level the game's Data folder.
# Run by the "release" target with -D DLL=, SCRIPTS= (the compiled .pex folder), SOURCE_DIR=,
# STAGING= and ARCHIVE=.
foreach(variable DLL SCRIPTS SOURCE_DIR STAGING ARCHIVE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "pack_release.cmake needs -D ${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING}/SKSE/Plugins ${STAGING}/Scripts/Source)
file(COPY_FILE ${DLL} ${STAGING}/SKSE/Plugins/SkyrimVR_Korvane.dll)
# The player's settings file, once the source tree ships one.
if(EXISTS ${SOURCE_DIR}/plugin/SkyrimVR_Korvane.ini)
  file(COPY_FILE ${SOURCE_DIR}/plugin/SkyrimVR_Korvane.ini
    ${STAGING}/SKSE/Plugins/SkyrimVR_Korvane.ini)
endif()
file(GLOB sources ${SOURCE_DIR}/papyrus/*.psc)
foreach(source ${sources})
  get_filename_component(class ${source} NAME_WE)
  if(NOT EXISTS ${SCRIPTS}/${class}.pex)
    message(FATAL_ERROR "${SCRIPTS}/${class}.pex has not been built")
  endif()
  file(COPY_FILE ${SCRIPTS}/${class}.pex ${STAGING}/Scripts/${class}.pex)
  file(COPY_FILE ${source} ${STAGING}/Scripts/Source/${class}.psc)
endforeach()
file(COPY_FILE ${SOURCE_DIR}/release/SkyrimVR_Korvane-README.txt
  ${STAGING}/SkyrimVR_Korvane-README.txt)

get_filename_component(folder ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${ARCHIVE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip -- SKSE Scripts
    SkyrimVR_Korvane-README.txt
  WORKING_DIRECTORY ${STAGING}
  RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "Could not write ${ARCHIVE}")
endif()
message(STATUS "Release archive: ${ARCHIVE}")
