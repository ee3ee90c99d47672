add_executable(ombrelo-render ${CMAKE_SOURCE_DIR}/tools/render/main.cpp)
ombrelo_link_shared_code(ombrelo-render)
target_compile_options(ombrelo-render PRIVATE ${OMBRELO_WARNINGS})

add_executable(ombrelo-demo-phrase ${CMAKE_SOURCE_DIR}/tools/demo/main.cpp)
ombrelo_link_shared_code(ombrelo-demo-phrase)

set_target_properties(ombrelo-render ombrelo-demo-phrase PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
