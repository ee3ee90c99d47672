# Embedded artwork and typeface, compiled into the BinaryData namespace.
# The three images are drawn by tools/artwork/generate_artwork.py and committed; the typeface is
# taken from the installed Debian package at configure time and never committed.
set(OMBRELO_FONT_SOURCE /usr/share/texmf/fonts/opentype/public/lm/lmmono10-regular.otf
    CACHE FILEPATH "Latin Modern Mono 10 Regular, embedded as typewriter.otf")
if(NOT EXISTS "${OMBRELO_FONT_SOURCE}")
    message(FATAL_ERROR
        "Latin Modern Mono 10 Regular not found at ${OMBRELO_FONT_SOURCE}: "
        "install the Debian package fonts-lmodern (apt-get install fonts-lmodern) "
        "or point OMBRELO_FONT_SOURCE at lmmono10-regular.otf")
endif()

# configure_file re-copies whenever the source file changes.
set(OMBRELO_FONT_COPY ${CMAKE_BINARY_DIR}/resources/typewriter.otf)
configure_file(${OMBRELO_FONT_SOURCE} ${OMBRELO_FONT_COPY} COPYONLY)

set(OMBRELO_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/source/resources)
set(OMBRELO_RESOURCES)
# Order matters: it is the order of BinaryData::namedResourceList.
foreach(image ombrelo_background.png doodle_cleanup.png preset_panel.png)
    if(EXISTS ${OMBRELO_RESOURCE_DIR}/${image})
        list(APPEND OMBRELO_RESOURCES ${OMBRELO_RESOURCE_DIR}/${image})
    else()
        # An empty stand-in keeps the build going; the editor then shows its artwork failure screen.
        message(WARNING
            "${OMBRELO_RESOURCE_DIR}/${image} is missing: run tools/artwork/generate_artwork.py "
            "(see tools/artwork/README.md)")
        file(WRITE ${CMAKE_BINARY_DIR}/resources/${image} "")
        list(APPEND OMBRELO_RESOURCES ${CMAKE_BINARY_DIR}/resources/${image})
    endif()
endforeach()
list(APPEND OMBRELO_RESOURCES ${OMBRELO_FONT_COPY})

juce_add_binary_data(ombrelo_binary_data
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${OMBRELO_RESOURCES})
set_target_properties(ombrelo_binary_data PROPERTIES POSITION_INDEPENDENT_CODE ON)

# juceaide only watches its list of inputs; regenerate when a resource itself changes, and make the
# file-name lookup safe for a null identifier.
set(OMBRELO_BINARY_DATA_SOURCE
    ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_ombrelo_binary_data/JuceLibraryCode/BinaryData1.cpp)
add_custom_command(OUTPUT ${OMBRELO_BINARY_DATA_SOURCE} APPEND
    COMMAND ${CMAKE_COMMAND} -DBINARY_DATA_SOURCE=${OMBRELO_BINARY_DATA_SOURCE}
        -P ${CMAKE_CURRENT_LIST_DIR}/binary_data_null_guard.cmake
    DEPENDS ${OMBRELO_RESOURCES} ${CMAKE_CURRENT_LIST_DIR}/binary_data_null_guard.cmake)
