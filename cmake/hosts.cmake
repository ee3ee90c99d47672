# Ombrelo in real hosts (jalv, Ardour, the LV2 validator). Each script exits 77 when a host tool is
# missing, which CTest reports as skipped; tests/hosts/install-host-deps.sh installs them.
set(OMBRELO_HOST_ENV "OMBRELO_BUILD_DIR=${CMAKE_BINARY_DIR};OMBRELO_HOST_ARTEFACTS=${CMAKE_BINARY_DIR}/host-artefacts")

add_test(NAME host.lv2_validate COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/lv2-validate.sh)
add_test(NAME host.jalv_tempo COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/jalv-tempo.sh)
add_test(NAME host.jalv_editor COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/jalv-editor.sh)
add_test(NAME host.ardour_vst3 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/ardour.sh VST3)
add_test(NAME host.ardour_lv2 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/hosts/ardour.sh LV2)

set(OMBRELO_HOST_TESTS host.lv2_validate host.jalv_tempo host.jalv_editor host.ardour_vst3 host.ardour_lv2)
set_tests_properties(${OMBRELO_HOST_TESTS} PROPERTIES
    ENVIRONMENT "${OMBRELO_HOST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300)
# real-time JACK runs and the X display should not share the machine with the rest of the suite
set_tests_properties(host.jalv_tempo host.jalv_editor host.ardour_vst3 host.ardour_lv2 PROPERTIES RUN_SERIAL TRUE)
