# ombrelo-snapshot: paints the editor offscreen into a PNG (no display needed).
add_executable(ombrelo-snapshot ${CMAKE_SOURCE_DIR}/tools/snapshot/main.cpp)
ombrelo_link_shared_code(ombrelo-snapshot)
target_compile_options(ombrelo-snapshot PRIVATE ${OMBRELO_WARNINGS})
set_target_properties(ombrelo-snapshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
