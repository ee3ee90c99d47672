#include "OmbreloWasm.h"

#include "dsp/ProcessingChain.h"
#include "processor/ChainSettingsFromParameters.h"
#include "processor/HostWrittenValue.h"
#include "processor/ParameterIds.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace
{
// The plug-in runs its blocks with denormals flushed to zero (and read as zero); the native build
// of this interface does the same, so that it renders as the plug-in does. WebAssembly has no such
// mode: there a dying tail runs on through denormals, far below anything audible.
struct FlushDenormals
{
#if defined(__SSE2__)
    static constexpr unsigned int flushToZero = 0x8000, denormalsAreZero = 0x0040;
    const unsigned int saved = _mm_getcsr();
    FlushDenormals() noexcept
    {
        _mm_setcsr (saved | flushToZero | denormalsAreZero);
    }
    ~FlushDenormals()
    {
        _mm_setcsr (saved);
    }
#endif
};

// ombrelo-render's play head by default: rolling from the first sample at a steady tempo.
constexpr double renderTempo = 120.0;
constexpr double highestRate = 768000.0;
constexpr int largestBlock = 65536;

bool isParameterIndex (int index)
{
    return index >= 0 && index < ombrelo::numParameters;
}
} // namespace

struct OmbreloChain
{
    OmbreloChain (double rate, int block) : sampleRate (rate), maximumBlock (block)
    {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = ombrelo::hostvalue::initial (ombrelo::parameterTable[i]);
        for (auto& c : channels)
            c.assign (static_cast<size_t> (block), 0.0f);
    }

    // What the play head says before the first block: stopped at the start, at the render tempo.
    static ombrelo::dsp::HostPosition beforeFirstBlock()
    {
        ombrelo::dsp::HostPosition p;
        p.available = true;
        p.playing = false;
        p.bpm = renderTempo;
        p.ppq = 0.0;
        return p;
    }

    ombrelo::dsp::HostPosition atFrame (std::int64_t at) const
    {
        ombrelo::dsp::HostPosition p;
        p.available = true;
        p.playing = true;
        p.bpm = renderTempo;
        p.ppq = static_cast<double> (at) * renderTempo / (60.0 * sampleRate);
        return p;
    }

    // The processor's block read leaves the legacy parameters at 0.
    std::array<float, ombrelo::numParameters> blockValues() const
    {
        auto v = values;
        for (size_t i = 0; i < v.size(); ++i)
            if (ombrelo::parameterTable[i].legacy)
                v[i] = 0.0f;
        return v;
    }

    void prepare()
    {
        chain.prepare (sampleRate, maximumBlock, ombrelo::chainSettingsFrom (blockValues()), beforeFirstBlock());
        frame = 0;
    }

    ombrelo::dsp::ProcessingChain chain;
    std::array<float, ombrelo::numParameters> values{};
    double sampleRate;
    int maximumBlock;
    std::vector<float> channels[2];
    std::int64_t frame = 0; // render samples since the start, as the play head counts them
};

extern "C"
{
    OmbreloChain* ombrelo_create (double sampleRate, int maximumBlock)
    {
        if (!(sampleRate > 0.0 && sampleRate <= highestRate) || maximumBlock < 1 || maximumBlock > largestBlock)
            return nullptr;

        auto* chain = new (std::nothrow) OmbreloChain (sampleRate, maximumBlock);
        if (chain != nullptr)
            chain->prepare();
        return chain;
    }

    void ombrelo_destroy (OmbreloChain* chain)
    {
        delete chain;
    }

    int ombrelo_parameter_count (void)
    {
        return ombrelo::numParameters;
    }

    void ombrelo_set_parameter (OmbreloChain* chain, int index, float plainValue)
    {
        if (chain == nullptr || !isParameterIndex (index))
            return;
        const auto i = static_cast<size_t> (index);
        chain->values[i] = ombrelo::hostvalue::afterHostWrite (ombrelo::parameterTable[i], plainValue);
    }

    float ombrelo_get_parameter (OmbreloChain* chain, int index)
    {
        if (chain == nullptr || !isParameterIndex (index))
            return std::nanf ("");
        return chain->values[static_cast<size_t> (index)];
    }

    void ombrelo_reset (OmbreloChain* chain)
    {
        if (chain != nullptr)
            chain->prepare();
    }

    float* ombrelo_channel (OmbreloChain* chain, int channel)
    {
        if (chain == nullptr || channel < 0 || channel > 1)
            return nullptr;
        return chain->channels[channel].data();
    }

    int ombrelo_process (OmbreloChain* chain, int numSamples)
    {
        if (chain == nullptr || numSamples < 1 || numSamples > chain->maximumBlock)
            return 0;

        const FlushDenormals flush;
        chain->chain.process (ombrelo::chainSettingsFrom (chain->blockValues()), chain->atFrame (chain->frame),
                              chain->channels[0].data(), chain->channels[1].data(), numSamples);
        chain->frame += numSamples;
        return numSamples;
    }
}
