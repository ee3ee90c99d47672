# The plug-in: its shared-code target "Ombrelo" holds the processor, presets, editor and the
# framework modules; VST3, LV2 and Standalone wrap it. Tests, tools and benchmarks link it too.
set(OMBRELO_LV2_URI "https://brisko-plugins.org/plugins/ombrelo")

# On macOS the framework can also build the Audio Unit; it is built there but not checked here.
set(OMBRELO_FORMATS VST3 LV2 Standalone)
if(APPLE)
    list(APPEND OMBRELO_FORMATS AU)
endif()

juce_add_plugin(Ombrelo
    COMPANY_NAME "Brisko Plugins"
    COMPANY_WEBSITE "https://brisko-plugins.org"
    BUNDLE_ID org.brisko-plugins.ombrelo
    PRODUCT_NAME "Ombrelo"
    PLUGIN_NAME "Ombrelo"
    DESCRIPTION "Stereo reverse delay"
    PLUGIN_MANUFACTURER_CODE Brsk
    PLUGIN_CODE Ombr
    FORMATS ${OMBRELO_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Delay
    LV2URI "${OMBRELO_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The framework's helper writes the bundle's LV2 data after each link; this step then corrects it.
add_custom_command(TARGET Ombrelo_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:Ombrelo_LV2> -P ${CMAKE_SOURCE_DIR}/cmake/lv2_ttl_fix.cmake
    VERBATIM)

file(GLOB OMBRELO_CORE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/source/processor/*.cpp
    ${CMAKE_SOURCE_DIR}/source/presets/*.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/*.cpp)

# the Standalone's settings check lives in the shared code, where the tests reach it
target_sources(Ombrelo PRIVATE ${OMBRELO_CORE_SOURCES} ${CMAKE_SOURCE_DIR}/source/standalone/StandaloneSettings.cpp)

# The Standalone app is the framework's own app and window, started by our application class so
# that the settings file is checked before the framework reads it.
target_compile_definitions(Ombrelo_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources(Ombrelo_Standalone PRIVATE ${CMAKE_SOURCE_DIR}/source/standalone/StandaloneApp.cpp)

# The VST3 and LV2 wrappers read saved states through our strict readers (patches/).
include(${CMAKE_SOURCE_DIR}/cmake/framework_patches.cmake)
target_include_directories(Ombrelo PUBLIC ${CMAKE_SOURCE_DIR}/source)

target_compile_definitions(Ombrelo
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JucePlugin_LV2URI="${OMBRELO_LV2_URI}"
        OMBRELO_VERSION_STRING="${PROJECT_VERSION}")

# The Standalone app offers JACK beside ALSA. The framework's device code is compiled into the
# shared code and opens libjack at run time, so only the headers are needed to build.
find_path(OMBRELO_JACK_INCLUDE_DIR jack/jack.h)
if(NOT OMBRELO_JACK_INCLUDE_DIR)
    message(FATAL_ERROR "jack/jack.h not found: install libjack-jackd2-dev (scripts/install-deps.sh does)")
endif()
target_compile_definitions(Ombrelo PRIVATE JUCE_JACK=1)
target_include_directories(Ombrelo PRIVATE ${OMBRELO_JACK_INCLUDE_DIR})

target_link_libraries(Ombrelo
    PRIVATE
        ombrelo_binary_data
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        ombrelo_dsp
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The editor reads its window's state from the X server on a connection of its own.
if(UNIX AND NOT APPLE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
    target_link_libraries(Ombrelo PRIVATE PkgConfig::XCB)
endif()

# Executables outside the plug-in wrappers (render tool, tests, benchmarks) link the shared code
# once and only borrow its include paths and definitions.
function(ombrelo_link_shared_code target)
    target_link_libraries(${target} PRIVATE Ombrelo ombrelo_binary_data ombrelo_dsp)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Ombrelo,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Ombrelo,COMPILE_DEFINITIONS>)
endfunction()
