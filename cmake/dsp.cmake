# The signal-processing stages: plain C++, no framework, linked by everything else.
file(GLOB OMBRELO_DSP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/dsp/*.cpp)

add_library(ombrelo_dsp STATIC ${OMBRELO_DSP_SOURCES})
target_include_directories(ombrelo_dsp PUBLIC ${CMAKE_SOURCE_DIR}/source/dsp)
target_compile_options(ombrelo_dsp PRIVATE ${OMBRELO_WARNINGS})
set_target_properties(ombrelo_dsp PROPERTIES POSITION_INDEPENDENT_CODE ON)
