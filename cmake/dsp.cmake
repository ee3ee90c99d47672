# The signal-processing stages: plain C++, no framework, linked by everything else.
file(GLOB OMBRELO_DSP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/dsp/*.cpp)

add_library(ombrelo_dsp STATIC ${OMBRELO_DSP_SOURCES})
target_include_directories(ombrelo_dsp PUBLIC ${CMAKE_SOURCE_DIR}/source/dsp)
target_compile_options(ombrelo_dsp PRIVATE ${OMBRELO_WARNINGS})
set_target_properties(ombrelo_dsp PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The portable paths in place of the SSE2 ones (see DspPlatform.h). Public, so that everything that
# inlines the stages' headers (processor, tests, tools) takes the same paths.
option(OMBRELO_PORTABLE_DSP "Build the DSP without its SSE2 paths" OFF)
if(OMBRELO_PORTABLE_DSP)
    target_compile_definitions(ombrelo_dsp PUBLIC OMBRELO_SSE2=0)
endif()
