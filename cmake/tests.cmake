find_package(GTest REQUIRED)
include(GoogleTest)

# DSP stages alone: fast, no framework.
file(GLOB OMBRELO_DSP_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/dsp/*.cpp)
add_executable(ombrelo_dsp_tests ${OMBRELO_DSP_TEST_SOURCES})
# test helpers live in tests/support and are included as "support/..."
target_include_directories(ombrelo_dsp_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(ombrelo_dsp_tests PRIVATE ombrelo_dsp GTest::gtest GTest::gtest_main)
set_target_properties(ombrelo_dsp_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(ombrelo_dsp_tests DISCOVERY_TIMEOUT 60)

# Processor, state, presets and editor through the shared code.
file(GLOB OMBRELO_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_executable(ombrelo_tests ${OMBRELO_TEST_SOURCES})
target_include_directories(ombrelo_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
ombrelo_link_shared_code(ombrelo_tests)
target_link_libraries(ombrelo_tests PRIVATE GTest::gtest GTest::gtest_main)
if(TARGET ombrelo_render_parts)
    target_link_libraries(ombrelo_tests PRIVATE ombrelo_render_parts)
endif()
target_compile_definitions(ombrelo_tests PRIVATE
    OMBRELO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OMBRELO_RENDER_TOOL="$<TARGET_FILE:ombrelo-render>")
add_dependencies(ombrelo_tests ombrelo-render)
set_target_properties(ombrelo_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
gtest_discover_tests(ombrelo_tests DISCOVERY_TIMEOUT 120 PROPERTIES ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home")

option(OMBRELO_HOST_TESTS "Register the real-host checks (jalv, Ardour, lv2_validate) with CTest" ON)
if(OMBRELO_HOST_TESTS)
    include(cmake/hosts.cmake)
endif()

# The artwork generator reads the editor's position tables from ArtworkTables.h: check the reader
# still takes the header as it is. Needs only Python's standard library; the build never runs Python.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME ArtworkGenerator.ReadsTheEditorTables
             COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_SOURCE_DIR}/tools/artwork/test_artwork_tables.py)
    # the fuzz corpus takes its parameter IDs and defaults from ParameterTable.h the same way
    add_test(NAME FuzzCorpus.FollowsTheParameterTable
             COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_SOURCE_DIR}/fuzz/test_parameter_table.py)
endif()

# Writes the golden renders of tests/golden (see tools/golden/main.cpp); not run by the suite.
add_executable(ombrelo-golden ${CMAKE_SOURCE_DIR}/tools/golden/main.cpp)
ombrelo_link_shared_code(ombrelo-golden)
target_include_directories(ombrelo-golden PRIVATE ${CMAKE_SOURCE_DIR}/tests)
set_target_properties(ombrelo-golden PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
