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

# Where scripts/build-web.sh leaves what the page needs besides web/ itself.
set(OMBRELO_WEB_SITE_DIR "${CMAKE_SOURCE_DIR}/build-web/site" CACHE PATH "The web build's site folder (scripts/build-web.sh OUTDIR, then site/)")

find_program(OMBRELO_NODE node)
if(OMBRELO_BUILD_TESTS AND OMBRELO_NODE)
    set(OMBRELO_WEB_TEST_ARGS --site ${OMBRELO_WEB_SITE_DIR} --runner $<TARGET_FILE:ombrelo-chain-runner>
                              --render $<TARGET_FILE:ombrelo-render>)
    add_test(NAME web.wasm.SameSoundAsNative
             COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/wasm-vs-native.mjs ${OMBRELO_WEB_TEST_ARGS})
    add_test(NAME web.serve.StaticServer COMMAND ${OMBRELO_NODE} ${CMAKE_SOURCE_DIR}/web/tests/web-serve.mjs)
    include(${CMAKE_SOURCE_DIR}/cmake/web-page-tests.cmake OPTIONAL)
endif()
