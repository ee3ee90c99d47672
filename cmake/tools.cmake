add_executable(ombrelo-render ${CMAKE_SOURCE_DIR}/tools/render/main.cpp)
ombrelo_link_shared_code(ombrelo-render)
