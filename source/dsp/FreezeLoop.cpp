#include "FreezeLoop.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr float loopCeiling = 0.89f;
    const float softKnee = static_cast<float> (0.98 - 0.89);
    constexpr float frozenOutputGain = 0.281838298f; // -11 dB
} // namespace

void FreezeLoop::prepare (double internalRate, bool freezeOn) noexcept
{
    attack = decayFactor (0.0005, internalRate);
    release = decayFactor (0.12, internalRate);
    recovery = 1.0f - release;
    releaseLength = std::max (1, roundHalfAway (0.03 * internalRate));
    reset (freezeOn);
}

void FreezeLoop::reset (bool freezeOn) noexcept
{
    active = lastSwitch = freezeOn;
    releaseRemaining = 0;
    gain = 1.0f;
}

void FreezeLoop::handleEdge (bool freezeOn) noexcept
{
    if (freezeOn == lastSwitch)
        return;

    lastSwitch = freezeOn;
    if (freezeOn)
    {
        active = true;
        releaseRemaining = 0;
    }
    else if (active)
    {
        releaseRemaining = releaseLength;
    }
}

float FreezeLoop::softCeiling (float v) noexcept
{
    const float m = std::abs (v);
    if (m <= loopCeiling)
        return v;
    const float shaped = loopCeiling + softKnee * std::tanh ((m - loopCeiling) / softKnee);
    return v < 0.0f ? -shaped : shaped;
}

void FreezeLoop::limit (float& l, float& r) noexcept
{
    if (!active)
    {
        gain = gain + (1.0f - gain) * recovery;
        return;
    }

    const float peak = std::max (std::abs (l), std::abs (r));
    const float target = peak > loopCeiling ? loopCeiling / std::max (peak, 1e-9f) : 1.0f;
    gain = target + (gain - target) * (gain > target ? attack : release);

    l = softCeiling (l * gain);
    r = softCeiling (r * gain);
}

void FreezeLoop::shapeOutput (float& l, float& r) const noexcept
{
    const float fade =
        releaseRemaining > 0
            ? static_cast<float> (static_cast<double> (releaseRemaining - 1) / static_cast<double> (releaseLength))
            : 1.0f;
    l = softCeiling (l) * frozenOutputGain * fade;
    r = softCeiling (r) * frozenOutputGain * fade;
}

bool FreezeLoop::advanceRelease() noexcept
{
    if (releaseRemaining <= 0)
        return false;
    if (--releaseRemaining > 0)
        return false;

    active = false;
    gain = 1.0f;
    return true;
}
} // namespace ombrelo::dsp
