# ombrelo-soak: a long render with random automation (one hour by default, run by hand); the test
# suite runs two minutes of it, and a thousand editor openings on one processor.
add_executable(ombrelo-soak ${CMAKE_SOURCE_DIR}/tools/soak/main.cpp)
ombrelo_link_shared_code(ombrelo-soak)
target_compile_options(ombrelo-soak PRIVATE ${OMBRELO_WARNINGS})
set_target_properties(ombrelo-soak PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(OMBRELO_BUILD_TESTS)
    enable_testing()
    add_test(NAME soak.two-minutes COMMAND ombrelo-soak --minutes 2)
    add_test(NAME soak.editor-cycles COMMAND ombrelo-soak --editor-cycles 1000)
    set_tests_properties(soak.two-minutes soak.editor-cycles PROPERTIES TIMEOUT 600)
    # the editor lists the user presets: keep its folder out of the real home
    set_tests_properties(soak.editor-cycles PROPERTIES ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home")
endif()
