# The render tool's parts other than its entry point (file formats, batches, progress, plot) form a
# library of their own, so that the tests link exactly the code the tool runs.
file(GLOB OMBRELO_RENDER_PART_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/render/*.cpp)
list(REMOVE_ITEM OMBRELO_RENDER_PART_SOURCES ${CMAKE_SOURCE_DIR}/tools/render/main.cpp)
if(OMBRELO_RENDER_PART_SOURCES)
    add_library(ombrelo_render_parts STATIC ${OMBRELO_RENDER_PART_SOURCES})
    ombrelo_link_shared_code(ombrelo_render_parts)
    target_include_directories(ombrelo_render_parts PUBLIC ${CMAKE_SOURCE_DIR}/tools/render)
    target_compile_options(ombrelo_render_parts PRIVATE ${OMBRELO_WARNINGS})
    # libsndfile reads and writes the audio files (WAV incl. RF64/W64, AIFF, FLAC, Ogg Vorbis)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
    target_link_libraries(ombrelo_render_parts PUBLIC PkgConfig::SNDFILE)
    # FLAC and Ogg Vorbis are also decoded directly, where the frames' and pages' own positions tell
    # damage, links and true lengths that libsndfile does not pass on
    pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
    pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
    target_link_libraries(ombrelo_render_parts PRIVATE PkgConfig::FLAC PkgConfig::VORBISFILE)
endif()

add_executable(ombrelo-render ${CMAKE_SOURCE_DIR}/tools/render/main.cpp)
ombrelo_link_shared_code(ombrelo-render)
target_compile_options(ombrelo-render PRIVATE ${OMBRELO_WARNINGS})
if(TARGET ombrelo_render_parts)
    target_link_libraries(ombrelo-render PRIVATE ombrelo_render_parts)
endif()

add_executable(ombrelo-demo-phrase ${CMAKE_SOURCE_DIR}/tools/demo/main.cpp)
ombrelo_link_shared_code(ombrelo-demo-phrase)

set_target_properties(ombrelo-render ombrelo-demo-phrase PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
