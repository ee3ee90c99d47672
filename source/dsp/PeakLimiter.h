#pragma once

#include "DspMath.h"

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

    // A stereo pair limited in place; while not limiting the gain rests at 1.
    void limit (float pair[2], float ceiling, bool limiting) noexcept
    {
        if (!limiting)
        {
            reset();
            return;
        }
        const float g = process (peakOf (pair[0], pair[1]), ceiling);
        pair[0] *= g;
        pair[1] *= g;
    }

private:
    float gain = 1.0f;
    float release = 0.0f;
};
} // namespace ombrelo::dsp
