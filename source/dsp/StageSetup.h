#pragma once

namespace ombrelo::dsp
{
// What every stage's prepare() is given: the rate it runs at and the longest block it will see.
// Everything a stage sizes or derives from these is computed there, never on the audio thread.
struct StageSetup
{
    double sampleRate = 48000.0;
    int maximumBlockSize = 512;
};
} // namespace ombrelo::dsp
