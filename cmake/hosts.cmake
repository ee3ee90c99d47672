# Ombrelo in real hosts (jalv, Ardour, the LV2 validator). Each script exits 77 when a host tool is
# missing, which CTest reports as skipped; tests/hosts/install-host-deps.sh installs them.
set(OMBRELO_HOST_ENV "OMBRELO_BUILD_DIR=${CMAKE_BINARY_DIR};OMBRELO_HOST_ARTEFACTS=${CMAKE_BINARY_DIR}/host-artefacts")

add_test(NAME host.lv2_validate COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/lv2-validate.sh)
add_test(NAME host.jalv_tempo COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/jalv-tempo.sh)
add_test(NAME host.jalv_editor COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/jalv-editor.sh)
# (ardour.sh tells Ardour's own aborts from the plug-in's failures)
foreach(format VST3 LV2)
    string(TOLOWER ${format} name)
    add_test(NAME host.ardour_${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/ardour.sh ${format})
endforeach()

set(OMBRELO_HOST_TESTS host.lv2_validate host.jalv_tempo host.jalv_editor host.ardour_vst3 host.ardour_lv2)
set_tests_properties(${OMBRELO_HOST_TESTS} PROPERTIES
    ENVIRONMENT "${OMBRELO_HOST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300)
# real-time JACK runs and the X display should not share the machine with the rest of the suite
set_tests_properties(host.jalv_tempo host.jalv_editor host.ardour_vst3 host.ardour_lv2 PROPERTIES RUN_SERIAL TRUE)

# The Standalone app as a JACK client on the dummy backend (skipped without jackd or Xvfb).
add_test(NAME host.standalone_jack COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/standalone-jack.sh)
set_tests_properties(host.standalone_jack PROPERTIES
    ENVIRONMENT "${OMBRELO_HOST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)

# Synced repeats in Ardour without steps at its block edges (both formats, two tempi).
add_test(NAME host.ardour_sync COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/ardour-sync.sh)
set_tests_properties(host.ardour_sync PROPERTIES
    ENVIRONMENT "${OMBRELO_HOST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)

# Synced repeats in Ardour through a tempo change: no step, repeats on the grid (both formats).
add_test(NAME host.ardour_transport COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/ardour-transport.sh)
set_tests_properties(host.ardour_transport PROPERTIES
    ENVIRONMENT "${OMBRELO_HOST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)

# the values an LV2 host is told, seen through jalv's generic controls under Xvfb
add_test(NAME host.jalv_values COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/jalv-values.sh)
set_tests_properties(host.jalv_values PROPERTIES
    ENVIRONMENT "${OMBRELO_HOST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)

# The editor paints nothing while it cannot be seen: the Standalone unmapped, covered and minimised,
# and embedded in jalv.gtk3 with jalv's window unmapped (frame counts and CPU from /proc).
add_test(NAME host.standalone_visibility COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/standalone-visibility.sh)
add_test(NAME host.jalv_visibility COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/jalv-visibility.sh)
set_tests_properties(host.standalone_visibility host.jalv_visibility PROPERTIES
    ENVIRONMENT "${OMBRELO_HOST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)

# Damaged sessions: the Standalone with unusable settings files, jalv with damaged state texts.
add_test(NAME host.standalone_damaged_settings COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/standalone-damaged-settings.sh)
add_test(NAME host.jalv_damaged_state COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/jalv-damaged-state.sh)
set_tests_properties(host.standalone_damaged_settings host.jalv_damaged_state PROPERTIES
    ENVIRONMENT "${OMBRELO_HOST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)

# The VST3 bundle loaded in-process through the VST3 interfaces alone, with damaged saved chunks.
set(OMBRELO_VST3_SDK ${OMBRELO_JUCE_MODULES}/juce_audio_processors/format_types/VST3_SDK)
add_executable(ombrelo_vst3_state_check
    ${CMAKE_SOURCE_DIR}/tests/hosts/vst3/Vst3StateCheck.cpp
    ${OMBRELO_VST3_SDK}/pluginterfaces/base/funknown.cpp
    ${OMBRELO_VST3_SDK}/pluginterfaces/base/coreiids.cpp)
target_include_directories(ombrelo_vst3_state_check SYSTEM PRIVATE ${OMBRELO_VST3_SDK})
target_compile_definitions(ombrelo_vst3_state_check PRIVATE
    OMBRELO_VST3_MODULE="$<TARGET_FILE:Ombrelo_VST3>")
target_link_libraries(ombrelo_vst3_state_check PRIVATE GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(ombrelo_vst3_state_check Ombrelo_VST3)
set_target_properties(ombrelo_vst3_state_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(ombrelo_vst3_state_check TEST_PREFIX host.vst3. DISCOVERY_TIMEOUT 60)
