# libFuzzer targets for the host state block and preset files; only with clang.
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
#         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRELO_SANITIZE=address,undefined -DOMBRELO_BUILD_FUZZERS=ON
#   cmake --build build-fuzz --target ombrelo_fuzz_state ombrelo_fuzz_preset
#   build-fuzz/fuzz/ombrelo_fuzz_state -max_total_time=60 fuzz/corpus/state
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "OMBRELO_BUILD_FUZZERS needs clang; no fuzz targets are built")
    return()
endif()

# coverage feedback from the shared code as well, where the parser lives
target_compile_options(Ombrelo PRIVATE -fsanitize=fuzzer-no-link)
target_link_options(Ombrelo INTERFACE -fsanitize=fuzzer-no-link)

foreach(name state preset)
    if(name STREQUAL "state")
        set(source ${CMAKE_SOURCE_DIR}/fuzz/StateFuzzer.cpp)
    else()
        set(source ${CMAKE_SOURCE_DIR}/fuzz/PresetTextFuzzer.cpp)
    endif()

    add_executable(ombrelo_fuzz_${name} ${source})
    ombrelo_link_shared_code(ombrelo_fuzz_${name})
    target_compile_options(ombrelo_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(ombrelo_fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(ombrelo_fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
