// libFuzzer target: arbitrary bytes as the content of a user preset file.
#include "FuzzSupport.h"

#include "presets/PresetFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = ombrelo::fuzz::processor();
    std::unique_ptr<uint8_t[]> exact (new uint8_t[size == 0 ? 1 : size]);
    std::memcpy (exact.get(), data, size);

    if (auto tree = ombrelo::parsePresetData (exact.get(), size))
    {
        if (tree->hasProperty (CorvaneAudioProcessor::selectedPresetKindProperty))
            std::abort();
        p.restoreParameterState (*tree);
    }

    ombrelo::fuzz::checkParameters (p);
    return 0;
}
