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

// Samples the chunked paths step over at once: long enough for the SIMD steps to pay, short enough
// that the per-chunk scratch arrays stay on the stack.
constexpr int chunkLength = 64;
} // namespace ombrelo::dsp
