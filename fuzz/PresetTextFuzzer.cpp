// libFuzzer target: arbitrary bytes as the content of a user preset file.
#include "FuzzSupport.h"

#include "presets/PresetFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = ombrelo::fuzz::processor();
    // a copy of exactly `size` bytes, so reading past the input shows up under AddressSanitizer
    std::unique_ptr<uint8_t[]> exact (new uint8_t[size == 0 ? 1 : size]);
    std::memcpy (exact.get(), data, size);

    auto tree = ombrelo::parsePresetData (exact.get(), size);
    if (!tree)
        return 0;

    if (tree->hasProperty (ombrelo::selectedPresetKindProperty))
        std::abort();

    p.restoreParameterState (*tree);
    ombrelo::fuzz::checkParameters (p);

    // saving what was loaded as a preset and loading it again changes nothing
    std::vector<float> before;
    for (const auto* id : ombrelo::ids::all)
        before.push_back (p.parameters.getRawParameterValue (id)->load());

    const auto text = ombrelo::createPresetText (p.parameters.copyState());
    // the live state holds only our own entries, so its text is always taken again
    const auto again = ombrelo::parsePresetText (text);
    if (!again)
        std::abort();

    p.restoreParameterState (*again);
    for (size_t i = 0; i < before.size(); ++i)
        if (p.parameters.getRawParameterValue (ombrelo::ids::all[i])->load() != before[i])
            std::abort();

    return 0;
}
