# The framework's VST3 and LV2 wrappers read a saved state before the plug-in sees it and trust the
# sizes written in it. Each of those two translation units is built from a patched copy instead
# (patches/*.patch say what changes and why). The copy is made at configure time, with LF line
# ends as the patch has them, and configuring stops if a patch no longer applies.
find_program(OMBRELO_PATCH_PROGRAM patch REQUIRED)

get_target_property(OMBRELO_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(OMBRELO_PATCHED_FRAMEWORK ${CMAKE_BINARY_DIR}/framework-patched)

# Writes the patched copy of `relative_path` (under the framework's modules) and returns its path.
function(ombrelo_patched_framework_source relative_path patch_file out_var)
    set(original ${OMBRELO_JUCE_MODULES}/${relative_path})
    set(patched ${OMBRELO_PATCHED_FRAMEWORK}/${relative_path})
    set(scratch ${OMBRELO_PATCHED_FRAMEWORK}/scratch/${relative_path})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${original} ${patch_file})

    file(READ ${original} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE ${scratch} "${text}")

    execute_process(
        COMMAND ${OMBRELO_PATCH_PROGRAM} --batch --forward --silent --no-backup-if-mismatch --reject-file=-
                -i ${patch_file} ${scratch}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to ${original}:\n${output}")
    endif()

    # only a changed result touches the copy, so configuring again rebuilds nothing
    get_filename_component(patched_folder ${patched} DIRECTORY)
    file(MAKE_DIRECTORY ${patched_folder})
    file(COPY_FILE ${scratch} ${patched} ONLY_IF_DIFFERENT)
    set(${out_var} ${patched} PARENT_SCOPE)
endfunction()

# Swaps the wrapper target's framework source for a file that includes the patched copy.
function(ombrelo_use_patched_wrapper format wrapper_file relative_path patch_file)
    ombrelo_patched_framework_source(${relative_path} ${patch_file} patched)

    set(target juce_audio_plugin_client_${format})
    set(framework_source ${OMBRELO_JUCE_MODULES}/juce_audio_plugin_client/${wrapper_file})
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources ${framework_source} found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${target} no longer builds ${framework_source}; revisit cmake/framework_patches.cmake")
    endif()

    list(REMOVE_ITEM sources ${framework_source})
    list(APPEND sources ${patched})
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
    # the copy's own includes ("../utility/...") are relative to where the original lives
    get_filename_component(original_folder ${OMBRELO_JUCE_MODULES}/${relative_path} DIRECTORY)
    target_include_directories(${target} INTERFACE ${original_folder})
endfunction()

ombrelo_use_patched_wrapper(VST3 juce_audio_plugin_client_VST3.cpp
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp ${CMAKE_SOURCE_DIR}/patches/juce-vst3-state.patch)
ombrelo_use_patched_wrapper(LV2 juce_audio_plugin_client_LV2.cpp
    juce_audio_plugin_client/LV2/juce_LV2_Client.cpp ${CMAKE_SOURCE_DIR}/patches/juce-lv2-state.patch)
