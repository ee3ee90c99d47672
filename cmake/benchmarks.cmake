find_package(benchmark REQUIRED)

file(GLOB OMBRELO_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(OMBRELO_BENCH_SOURCES)
    add_executable(ombrelo_bench ${OMBRELO_BENCH_SOURCES})
    ombrelo_link_shared_code(ombrelo_bench)
    target_link_libraries(ombrelo_bench PRIVATE benchmark::benchmark benchmark::benchmark_main)
    set_target_properties(ombrelo_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
