#pragma once

// Stand-in for the shared chain until it is in the DSP library: the declarations the web build
// codes against, and a chain that passes audio through. The build takes the library's own header
// as soon as source/dsp/ProcessingChain.h exists; this folder then goes.

#include "TempoSync.h"

namespace ombrelo::dsp
{
struct ChainSettings
{
    float time, feedback, fade, age, spread, mix, freeze, sync, division, dotted, octaveLow, octaveNormal, octaveHigh,
        ageMotion, output;
};

class ProcessingChain
{
public:
    void prepare (double hostSampleRate, int maximumBlockSize, const ChainSettings&, const HostPosition&);
    void process (const ChainSettings&, const HostPosition&, float* left, float* right, int numSamples) noexcept;
    double getInternalRate() const noexcept { return internalRate; }

private:
    double internalRate = 8000.0;
};
} // namespace ombrelo::dsp
