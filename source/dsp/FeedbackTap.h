#pragma once

#include "DspMath.h"
#include "StageSetup.h"

#include <algorithm>

namespace ombrelo::dsp
{
// The feedback path of the loop: the saturated wet sample, without DC and bounded, is what the
// next sample writes back into the record (scaled by the feedback gain).
class FeedbackTap
{
public:
    void prepare (const StageSetup&) noexcept { reset(); }
    void reset() noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            tap[ch] = dcIn[ch] = dcOut[ch] = 0.0f;
    }

    // saturated: the feedback saturation of the wet pair; wet: the wet pair itself. nearFullBlend
    // is the share of the unsaturated wet carried near full feedback (0 below 90 %).
    void process (const float saturated[2], const float wet[2], float nearFullBlend) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float y = saturated[ch] - dcIn[ch] + 0.995f * dcOut[ch];
            dcIn[ch] = saturated[ch];
            dcOut[ch] = y;
            tap[ch] = clampValue (y, -1.5f, 1.5f);
        }

        if (nearFullBlend >= 0.0f)
            for (int ch = 0; ch < 2; ++ch)
                tap[ch] = tap[ch] + nearFullBlend * (0.999f * wet[ch] - tap[ch]);
    }

    float get (int channel) const noexcept { return tap[channel]; }

    // Gain with which the tap is written back: frozen loops recirculate at 0.94 at least; near full
    // feedback a little extra keeps the repeats from sinking under the limiters.
    static float gainFor (float feedback, float feedbackPower, bool frozen) noexcept
    {
        if (frozen)
            return std::max (0.985f * feedbackPower, 0.94f);
        if (feedback <= 0.0001f)
            return 0.0f;
        return 0.985f * feedbackPower + 0.0144f * clampValue ((feedback - 0.9f) * 10.0f, 0.0f, 1.0f);
    }

    // Share of the unsaturated wet in the tap near full feedback; negative: not blended (frozen).
    static float nearFullBlendFor (float feedback) noexcept
    {
        const float x = (feedback - 0.9f) * 10.0f;
        return x < 0.0f ? 0.0f : 0.96f * std::min (1.0f, x);
    }

private:
    float tap[2]{};
    float dcIn[2]{}, dcOut[2]{};
};
} // namespace ombrelo::dsp
