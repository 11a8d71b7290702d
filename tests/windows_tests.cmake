# The test programs the Windows build runs under Wine: the one list of them. The first list covers
# what the Windows side changes (platform layer, sockets and the link over loopback, effect model,
# virtual time, hooks entered with the game's calling convention, the DLL loaded with LoadLibrary),
# each test in a process of its own. The second holds every other unit test program that needs
# nothing Linux-only (the features, the host's records, the simulated game and its report), each
# program run whole in one Wine process: a Wine start per test would add a quarter of an hour.
# What stays Linux-only: the include and floor checks (shell over the source tree) and the
# programs on the third list below.
set(KORVANE_WINDOWS_TESTS
  platform_test
  runtime_test
  virtual_runtime_test
  diagnostic_log_test
  log_text_test
  base64_test
  json_text_test
  effect_description_test
  effect_direction_test
  websocket_client_test
  service_link_test
  link_fault_matrix_test
  effect_playback_test
  player_settings_test
  player_service_test
  code_hooks_test
  startup_e2e_test
  other_plugins_test
  native_functions_test
  game_settings_test
  game_layouts_e2e_test
  settings_e2e_test
  plugin_entry_test)

set(KORVANE_WINDOWS_WHOLE_PROGRAM_TESTS
  menu_state_test
  resolved_forms_test
  startup_test
  game_backend_test
  game_record_facts_test
  plausibility_checks_test
  guarded_reads_test
  element_hits_test
  hit_events_test
  hit_geometry_test
  magic_classification_test
  projectile_impact_test
  animation_events_test
  consumption_feedback_test
  controller_pulses_test
  effect_monitor_test
  equipment_feedback_test
  physics_feedback_test
  player_actions_test
  quest_rumbles_test
  spellcasting_test
  vital_monitors_test
  game_knowledge_test
  game_events_test
  host_context_test
  run_recorder_test
  scenario_report_test
  scenario_test
  vest_drawing_test
  world_actions_test
  world_actions_animation_test
  world_actions_controllers_test
  world_actions_equipment_test
  plugin_version_test
  pex_script_test
  scripting_page_test
  game_event_sources_test
  game_memory_test
  plugin_log_reader_test
  link_pass_watch_test)

# The programs that stay Linux-only: the report's browser test (headless Chromium), the check of
# the game facts against the published layouts (reference_facts_test reads the reference's sources
# from the shared tree), the planted misreadings (each plant a korvane-sim process in a network
# namespace of its own) and the end-to-end scenario programs other than those of the first list,
# which (with the comparison of the two memory modes, whose scenarios these are) stand for them on
# Windows.
set(KORVANE_LINUX_ONLY_TESTS
  scenario_report_browser_test
  reference_facts_test
  layout_plants_e2e_test
  animation_e2e_test
  bow_and_pulses_e2e_test
  combat_e2e_test
  equipment_actions_e2e_test
  game_knowledge_e2e_test
  monitors_e2e_test
  playback_e2e_test
  projectile_hook_e2e_test
  scenario_report_e2e_test
  scenario_runner_e2e_test
  tour_e2e_test)

# Every test program is on one of the lists above and on one only, checked whichever platform
# configures: a new program left off the Windows list, or one gone from the tree, stops the
# configuration with its name instead of going quietly unrun under Wine.
file(GLOB_RECURSE korvane_test_program_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
list(FILTER korvane_test_program_sources EXCLUDE REGEX "/tests/support/")
set(korvane_test_programs)
foreach(source ${korvane_test_program_sources})
  get_filename_component(name ${source} NAME_WE)
  list(APPEND korvane_test_programs ${name})
endforeach()
set(korvane_listed_programs ${KORVANE_WINDOWS_TESTS} ${KORVANE_WINDOWS_WHOLE_PROGRAM_TESTS}
  ${KORVANE_LINUX_ONLY_TESTS})
foreach(name ${korvane_test_programs})
  list(FIND korvane_listed_programs ${name} found)
  if(found EQUAL -1)
    message(FATAL_ERROR "The test program ${name} is on no list of tests/windows_tests.cmake: "
      "add it to a Windows list, or to KORVANE_LINUX_ONLY_TESTS with what keeps it off Windows")
  endif()
endforeach()
set(korvane_seen_programs)
foreach(name ${korvane_listed_programs})
  list(FIND korvane_test_programs ${name} found)
  if(found EQUAL -1)
    message(FATAL_ERROR "tests/windows_tests.cmake lists ${name}, which has no source")
  endif()
  list(FIND korvane_seen_programs ${name} seen)
  if(NOT seen EQUAL -1)
    message(FATAL_ERROR "tests/windows_tests.cmake lists ${name} twice")
  endif()
  list(APPEND korvane_seen_programs ${name})
endforeach()

if(NOT WIN32)
  return()
endif()

include(GoogleTest)
function(korvane_add_windows_test_program name)
  # Each program sits in the folder of what it tests (tests/<floor>/, or tests/e2e/).
  file(GLOB_RECURSE source ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  if(NOT source)
    message(FATAL_ERROR "No source for the Windows test program ${name}")
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE korvane_testkit korvane_sim_host korvane_sim_service
    korvane_core GTest::gmock GTest::gtest_main)
endfunction()

foreach(name ${KORVANE_WINDOWS_WHOLE_PROGRAM_TESTS})
  korvane_add_windows_test_program(${name})
  # The game-script compiler's tests read the scripts the build compiled.
  if(name STREQUAL "pex_script_test")
    target_link_libraries(${name} PRIVATE korvane_pex)
    add_dependencies(${name} korvane_scripts)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endforeach()

foreach(name ${KORVANE_WINDOWS_TESTS})
  korvane_add_windows_test_program(${name})
  # Each test in a process of its own, as on Linux; Wine is slower to start, hence the margin.
  set(properties TIMEOUT 180)
  # The memory-mode comparison and the settings' runs play scenarios in pairs of real-time runs
  # (see their Linux entries).
  if(name STREQUAL "game_layouts_e2e_test" OR name STREQUAL "settings_e2e_test")
    set(properties TIMEOUT 600)
  endif()
  # The label lets `make test-windows` run these under the machine-wide lock of the port.
  if(name MATCHES "_e2e_test$")
    list(APPEND properties RESOURCE_LOCK player_service_port LABELS player_service_port)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
endforeach()

add_test(NAME plugin_dll_exports_only_entry_points
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_dll.sh $<TARGET_FILE:SkyrimVR_Korvane>)
set_tests_properties(plugin_dll_exports_only_entry_points PROPERTIES
  ENVIRONMENT OBJDUMP=${CMAKE_OBJDUMP})

# The release archive, unpacked as a mod manager would: its layout, the DLL's exports and version
# resource, and the scripts the build compiled. Packed first by the test before it, so that the
# check always sees an archive of this build.
add_test(NAME release_archive_packed
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target release)
set_tests_properties(release_archive_packed PROPERTIES FIXTURES_SETUP release_archive
  TIMEOUT 900)
add_test(NAME release_archive_installs_as_mod_managers_expect
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/check_release_archive.sh ${KORVANE_RELEASE_ARCHIVE}
    ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/scripts ${KORVANE_VERSION})
set_tests_properties(release_archive_installs_as_mod_managers_expect PROPERTIES
  FIXTURES_REQUIRED release_archive
  ENVIRONMENT "OBJDUMP=${CMAKE_OBJDUMP};WINDRES=${CMAKE_RC_COMPILER}")
