#pragma once

#include "StageSetup.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
// Freeze: the input is shut off and the record recirculates under its own limiter and soft
// ceiling; switching off fades the frozen output out over 30 ms before the engine forgets it all.
class FreezeLoop
{
public:
    // Leaves freeze off; reset (true) right after starts frozen.
    void prepare (const StageSetup& setup) noexcept;
    void reset (bool freezeOn) noexcept;

    // Block start: a change of "freeze". Switching on again during a release cancels it.
    void handleEdge (bool freezeOn) noexcept;

    bool isFrozen() const noexcept { return active; }
    // switched off, the frozen output fading out
    bool isReleasing() const noexcept { return releaseRemaining > 0; }

    // The loop limiter on the wet pair: only while frozen; otherwise its gain recovers towards 1.
    void process (float& l, float& r) noexcept;

    // process for count samples of a wet pair the engine does not hold here: only while not
    // frozen, where the pair passes unchanged and the gain recovers; at 1 the gain stays there.
    void recover (int count) noexcept
    {
        for (int n = 0; n < count && gain != 1.0f; ++n)
            gain = gain + (1.0f - gain) * recovery;
    }

    // The frozen output: soft ceiling, -11 dB, and the release fade while it runs.
    void shapeOutput (float& l, float& r) const noexcept;

    // Counts the release down by one sample; true when it has just ended (the engine then leaves
    // freeze and forgets what it recorded).
    bool advanceRelease() noexcept;

    // Soft ceiling of the frozen loop: magnitudes above 0.89 bend towards 0.98.
    static float softCeiling (float v) noexcept;

private:
    static constexpr float loopCeiling = 0.89f;
    static inline const float softKnee = static_cast<float> (0.98 - 0.89);
    static constexpr float frozenOutputGain = 0.281838298f; // -11 dB

    bool active = false;      // the engine is in freeze mode
    bool lastSwitch = false;  // "freeze" at the previous block start
    int releaseLength = 1;    // samples of the fade-out after switching off
    int releaseRemaining = 0; // 0: no release running
    float gain = 1.0f;        // loop limiter
    float attack = 0.0f, release = 0.0f, recovery = 0.0f;
};
inline float FreezeLoop::softCeiling (float v) noexcept
{
    const float m = std::abs (v);
    if (m <= loopCeiling)
        return v;
    const float shaped = loopCeiling + softKnee * std::tanh ((m - loopCeiling) / softKnee);
    return v < 0.0f ? -shaped : shaped;
}
inline void FreezeLoop::process (float& l, float& r) noexcept
{
    if (!active)
    {
        recover (1);
        return;
    }

    const float peak = std::max (std::abs (l), std::abs (r));
    const float target = peak > loopCeiling ? loopCeiling / std::max (peak, 1e-9f) : 1.0f;
    gain = target + (gain - target) * (gain > target ? attack : release);

    l = softCeiling (l * gain);
    r = softCeiling (r * gain);
}
inline void FreezeLoop::shapeOutput (float& l, float& r) const noexcept
{
    const float fade =
        releaseRemaining > 0
            ? static_cast<float> (static_cast<double> (releaseRemaining - 1) / static_cast<double> (releaseLength))
            : 1.0f;
    l = softCeiling (l) * frozenOutputGain * fade;
    r = softCeiling (r) * frozenOutputGain * fade;
}
inline bool FreezeLoop::advanceRelease() noexcept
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
