# Run after juceaide: the generated getNamedResourceOriginalFilename hands its argument straight to
# strcmp, so a null identifier would crash instead of giving null. Guard it in place.
file(READ "${BINARY_DATA_SOURCE}" code)
set(unguarded "if (strcmp (namedResourceList[i], resourceNameUTF8) == 0)")
set(guarded "if (resourceNameUTF8 != nullptr && strcmp (namedResourceList[i], resourceNameUTF8) == 0)")
string(FIND "${code}" "${guarded}" already)
if(already EQUAL -1)
    string(FIND "${code}" "${unguarded}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${BINARY_DATA_SOURCE}: file-name lookup not found; juceaide output changed")
    endif()
    string(REPLACE "${unguarded}" "${guarded}" code "${code}")
    file(WRITE "${BINARY_DATA_SOURCE}" "${code}")
endif()
