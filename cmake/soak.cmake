# ombrelo-soak: a long render with random automation (one hour by default, run by hand); the test
# suite runs two minutes of it.
add_executable(ombrelo-soak ${CMAKE_SOURCE_DIR}/tools/soak/main.cpp)
ombrelo_link_shared_code(ombrelo-soak)
target_compile_options(ombrelo-soak PRIVATE ${OMBRELO_WARNINGS})
set_target_properties(ombrelo-soak PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(OMBRELO_BUILD_TESTS)
    enable_testing()
    add_test(NAME soak.two-minutes COMMAND ombrelo-soak --minutes 2)
    set_tests_properties(soak.two-minutes PROPERTIES TIMEOUT 600)
endif()
