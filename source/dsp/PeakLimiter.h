#pragma once

namespace ombrelo::dsp
{
// A stereo peak limiter gain: for the larger magnitude of the two channels it drops at once to
// ceiling/peak and otherwise glides back towards 1 with the release factor.
class PeakLimiter
{
public:
    void prepare (float releaseFactor) noexcept
    {
        release = releaseFactor;
        reset();
    }

    void reset() noexcept { gain = 1.0f; }

    // The gain for this sample.
    float process (float peak, float ceiling) noexcept
    {
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        gain = gain > target ? target : target + (gain - target) * release;
        return gain;
    }

    float getGain() const noexcept { return gain; }

private:
    float gain = 1.0f;
    float release = 0.0f;
};
} // namespace ombrelo::dsp
