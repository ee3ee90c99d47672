#pragma once

namespace ombrelo::dsp
{
// Hides a step in a stereo signal: the last sample before the step is held and crossfaded into the
// signal after it, linearly over length samples (the first sample after the step is the held one).
struct HoldCrossfade
{
    float held[2]{};
    int remaining = 0, length = 1;

    void reset() noexcept
    {
        held[0] = held[1] = 0.0f;
        remaining = 0;
    }
    void cancel() noexcept { remaining = 0; }
    void start (const float out[2]) noexcept
    {
        held[0] = out[0];
        held[1] = out[1];
        remaining = length;
    }
    bool active() const noexcept { return remaining > 0; }
    void apply (float out[2]) noexcept
    {
        if (remaining <= 0)
            return;
        const float blend = static_cast<float> (1.0 - static_cast<double> (remaining) / static_cast<double> (length));
        for (int ch = 0; ch < 2; ++ch)
            out[ch] = held[ch] + (out[ch] - held[ch]) * blend;
        --remaining;
    }
};
} // namespace ombrelo::dsp
