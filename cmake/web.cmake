# The web build's native side. scripts/build-web.sh builds ombrelo.wasm with emscripten (from
# web/wasm) and runs these tools for the tables and the demo phrase the page reads; the node tests
# hold the WebAssembly chain against the same C interface compiled here.

# parameters.json and presets.json, from the plug-in's own parameter objects and preset rows
add_executable(ombrelo-web-tables ${CMAKE_SOURCE_DIR}/tools/web/ExportTables.cpp)
ombrelo_link_shared_code(ombrelo-web-tables)
target_compile_options(ombrelo-web-tables PRIVATE ${OMBRELO_WARNINGS})

# the C interface of ombrelo.wasm on this machine
add_executable(ombrelo-chain-runner ${CMAKE_SOURCE_DIR}/tools/web/ChainRunner.cpp ${CMAKE_SOURCE_DIR}/web/wasm/OmbreloWasm.cpp)
target_include_directories(ombrelo-chain-runner PRIVATE ${CMAKE_SOURCE_DIR}/web/wasm ${CMAKE_SOURCE_DIR}/source)
target_link_libraries(ombrelo-chain-runner PRIVATE ombrelo_dsp)
target_compile_options(ombrelo-chain-runner PRIVATE ${OMBRELO_WARNINGS})

set_target_properties(ombrelo-web-tables ombrelo-chain-runner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The same runner with the maths functions of the C library the web build links (emscripten's
# musl, compiled here by musl-gcc from the sources emscripten ships): with the same libm on both
# sides, the WebAssembly chain must give the native one's bits exactly. The functions the DSP
# calls, and the kernels and tables they use.
find_program(OMBRELO_MUSL_GCC musl-gcc)
set(OMBRELO_EMSCRIPTEN_MUSL "/usr/share/emscripten/system/lib/libc/musl" CACHE PATH "The musl sources emscripten ships")
if(OMBRELO_MUSL_GCC AND EXISTS ${OMBRELO_EMSCRIPTEN_MUSL}/src/math/sin.c)
    set(OMBRELO_WASM_LIBM_FUNCTIONS
        sin sincos sinf cosf tanhf exp expf log logf pow powf expm1f __expo2f
        __sin __cos __sindf __cosdf __rem_pio2 __rem_pio2_large __rem_pio2f
        exp_data exp2f_data log_data logf_data pow_data powf_data
        __math_oflow __math_uflow __math_xflow __math_invalid __math_divzero
        __math_oflowf __math_uflowf __math_xflowf __math_invalidf __math_divzerof)
    set(OMBRELO_WASM_LIBM_OBJECTS)
    foreach(f ${OMBRELO_WASM_LIBM_FUNCTIONS})
        set(object ${CMAKE_BINARY_DIR}/wasm-libm/${f}.o)
        add_custom_command(
            OUTPUT ${object}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/wasm-libm
            COMMAND ${OMBRELO_MUSL_GCC} -O2 -std=gnu99 -fno-builtin -ffp-contract=off
                    "-Dhidden=__attribute__((__visibility__(\"hidden\")))" -I${OMBRELO_EMSCRIPTEN_MUSL}/src/internal
                    -I${OMBRELO_EMSCRIPTEN_MUSL}/arch/generic -c ${OMBRELO_EMSCRIPTEN_MUSL}/src/math/${f}.c -o ${object}
            DEPENDS ${OMBRELO_EMSCRIPTEN_MUSL}/src/math/${f}.c
            VERBATIM)
        list(APPEND OMBRELO_WASM_LIBM_OBJECTS ${object})
    endforeach()
    set_source_files_properties(${OMBRELO_WASM_LIBM_OBJECTS} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

    add_executable(ombrelo-chain-runner-wasm-libm ${CMAKE_SOURCE_DIR}/tools/web/ChainRunner.cpp
                                                  ${CMAKE_SOURCE_DIR}/web/wasm/OmbreloWasm.cpp ${OMBRELO_WASM_LIBM_OBJECTS})
    target_include_directories(ombrelo-chain-runner-wasm-libm PRIVATE ${CMAKE_SOURCE_DIR}/web/wasm ${CMAKE_SOURCE_DIR}/source)
    target_link_libraries(ombrelo-chain-runner-wasm-libm PRIVATE ombrelo_dsp)
    set_target_properties(ombrelo-chain-runner-wasm-libm PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# Where scripts/build-web.sh leaves what the page needs besides web/ itself.
set(OMBRELO_WEB_SITE_DIR "${CMAKE_SOURCE_DIR}/build-web/site" CACHE PATH "The web build's site folder (scripts/build-web.sh OUTDIR, then site/)")

find_program(OMBRELO_NODE node)
if(OMBRELO_BUILD_TESTS AND OMBRELO_NODE)
    set(OMBRELO_WEB_TEST_ARGS --site ${OMBRELO_WEB_SITE_DIR} --render $<TARGET_FILE:ombrelo-render>)
    add_test(NAME web.wasm.SameSoundAsNative
             COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/wasm-vs-native.mjs ${OMBRELO_WEB_TEST_ARGS}
                     --runner $<TARGET_FILE:ombrelo-chain-runner>)
    if(TARGET ombrelo-chain-runner-wasm-libm)
        add_test(NAME web.wasm.IdenticalWithTheSameLibm
                 COMMAND ${OMBRELO_NODE} "--test-name-pattern=as the native|host write"
                         ${CMAKE_SOURCE_DIR}/web/tests/wasm-vs-native.mjs --same-libm ${OMBRELO_WEB_TEST_ARGS}
                         --runner $<TARGET_FILE:ombrelo-chain-runner-wasm-libm>)
    endif()
    add_test(NAME web.serve.StaticServer COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/web-serve.mjs)
    include(${CMAKE_SOURCE_DIR}/cmake/web-page-tests.cmake OPTIONAL)
endif()
