// libFuzzer target: arbitrary bytes as a host state block, and as the forms the framework's
// wrappers carry it in (a VST3 chunk with the wrapper's trailer, the LV2 and Standalone text).
#include "FuzzSupport.h"

#include "processor/WrappedState.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = ombrelo::fuzz::processor();
    // a copy of exactly `size` bytes, so reading past the block shows up under AddressSanitizer
    std::unique_ptr<uint8_t[]> exact (new uint8_t[size == 0 ? 1 : size]);
    std::memcpy (exact.get(), data, size);

    p.setStateInformation (exact.get(), static_cast<int> (std::min<size_t> (size, 1u << 30)));
    ombrelo::fuzz::checkParameters (p);

    if (const auto chunk = ombrelo::readVst3Chunk (exact.get(), size); chunk && chunk->stateBytes > size)
        std::abort();
    if (const auto block = ombrelo::decodeStateText (
            juce::String::fromUTF8 (reinterpret_cast<const char*> (exact.get()), static_cast<int> (size)));
        block && block->getSize() > ombrelo::maxWrappedStateBytes)
        std::abort();

    // whatever was restored must survive its own save unchanged
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    std::vector<float> before;
    for (const auto* id : ombrelo::ids::all)
        before.push_back (p.parameters.getRawParameterValue (id)->load());

    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    for (size_t i = 0; i < before.size(); ++i)
        if (p.parameters.getRawParameterValue (ombrelo::ids::all[i])->load() != before[i])
            std::abort();

    return 0;
}
