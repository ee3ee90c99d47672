#pragma once

// The settings and the automation the processor benchmarks share.

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

namespace ombrelo::bench
{
// Every stage doing work: full age and motion, all three voices, near-full feedback, sync, full spread.
inline void setEveryStage (OmbreloAudioProcessor& p)
{
    p.setParameterPlain (ids::age, 100.0f);
    p.setParameterPlain (ids::ageMotion, 100.0f);
    p.setParameterPlain (ids::octaveLow, 100.0f);
    p.setParameterPlain (ids::octaveNormal, 100.0f);
    p.setParameterPlain (ids::octaveHigh, 100.0f);
    p.setParameterPlain (ids::feedback, 95.0f);
    p.setParameterPlain (ids::sync, 1.0f);
    p.setParameterPlain (ids::spread, 100.0f);
}

// Four controls moved before every block, each along its own slow triangle, as a host's
// automation lanes write them.
inline void automateFour (OmbreloAudioProcessor& p, int blockIndex)
{
    const auto triangle = [blockIndex] (int period)
    {
        const int phase = blockIndex % period;
        return static_cast<float> (phase < period / 2 ? phase : period - phase) / static_cast<float> (period / 2);
    };
    p.setParameterPlain (ids::time, 300.0f + 400.0f * triangle (97));
    p.setParameterPlain (ids::feedback, 20.0f + 60.0f * triangle (131));
    p.setParameterPlain (ids::mix, 30.0f + 50.0f * triangle (113));
    p.setParameterPlain (ids::age, 10.0f + 80.0f * triangle (89));
}
} // namespace ombrelo::bench
