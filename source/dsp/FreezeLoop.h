#pragma once

#include "Lanes.h"
#include "StageSetup.h"
#include "TanhLanes.h"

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
    // process on count frozen pairs in place: the same values.
    void processFrozen (float* l, float* r, int count) noexcept;

    // process for count samples of a wet pair the engine does not hold here: only while not
    // frozen, where the pair passes unchanged and the gain recovers; at 1 the gain stays there.
    void recover (int count) noexcept
    {
        for (int n = 0; n < count && gain != 1.0f; ++n)
            gain = gain + (1.0f - gain) * recovery;
    }

    // The frozen output: soft ceiling, -11 dB, and the release fade while it runs.
    void shapeOutput (float& l, float& r) const noexcept;
    // shapeOutput on count pairs in place, the release standing where it is: the same values.
    void shapeOutput (float* l, float* r, int count) const noexcept;

    // Counts the release down by one sample; true when it has just ended (the engine then leaves
    // freeze and forgets what it recorded).
    bool advanceRelease() noexcept;

    // Soft ceiling of the frozen loop: magnitudes above 0.89 bend towards 0.98.
    static float softCeiling (float v) noexcept;
    static Float4 softCeiling (Float4 v) noexcept;

private:
    static constexpr float loopCeiling = 0.89f;
    static constexpr float softKnee = static_cast<float> (0.98 - 0.89);
    static constexpr float frozenOutputGain = 0.281838298f; // -11 dB

    bool active = false;      // the engine is in freeze mode
    bool lastSwitch = false;  // "freeze" at the previous block start
    int releaseLength = 1;    // samples of the fade-out after switching off
    int releaseRemaining = 0; // 0: no release running
    float gain = 1.0f;        // loop limiter
    float recovery = 0.0f;

    // The limiter's gain glides towards its target with the attack's coefficient from above and
    // the release's from below; each share is 1 less the coefficient.
    struct Glides
    {
        float attack = 0.0f, attackShare = 1.0f, release = 0.0f, releaseShare = 1.0f;

        // the gain after one more sample
        float after (float before, float target) const noexcept;
    };
    Glides glides;
    // the gain the limiter heads for under a frozen pair with this peak
    static float targetFor (float peak) noexcept;
    static Float4 targetFor (Float4 peak) noexcept;
    float releaseFade() const noexcept;
    // softCeiling (v) * gain * fade on count values in place
    static void softCeilingSpan (float* v, int count, float gain, float fade) noexcept;
};
inline Float4 FreezeLoop::softCeiling (Float4 v) noexcept
{
    const auto k = [] (float c) { return Float4::splat (c); };
    const Float4 m = abs (v);
    const Float4 over = greaterThan (m, k (loopCeiling));
    // a limited loop rarely goes over the knee
    if (laneBits (over) == 0)
        return v;

    // The tanh's error, scaled by the knee's 0.09 and added to 0.89, stays far under an ulp of
    // the result: the exponential form serves every argument here, without the polynomial the
    // shaper needs near 0. Below the knee the argument is held at 0.
    const Float4 argument = max ((m - k (loopCeiling)) / k (softKnee), k (0.0f));
    const Float4 bent = k (loopCeiling) + k (softKnee) * detail::tanhExponential (detail::tanhMagnitude (argument));
    return select (over, withSignOf (bent, v), v);
}
inline float FreezeLoop::softCeiling (float v) noexcept
{
    return softCeiling (Float4::inFirstLane (v)).lane<0>();
}
inline void FreezeLoop::softCeilingSpan (float* v, int count, float gain, float fade) noexcept
{
    int n = 0;
    for (; n + 4 <= count; n += 4)
        (softCeiling (Float4::load (v + n)) * Float4::splat (gain) * Float4::splat (fade)).store (v + n);
    for (; n < count; ++n)
        v[n] = softCeiling (v[n]) * gain * fade;
}
inline float FreezeLoop::targetFor (float peak) noexcept
{
    // ceiling / peak is at least 1 wherever the peak is under the ceiling: the target is 1 there
    return std::min (1.0f, loopCeiling / std::max (peak, 1e-9f));
}
// targetFor in four lanes, the operands in the order that gives its values, NaN included; the
// peaks as max (|r|, |l|) for std::max (|l|, |r|)
inline Float4 FreezeLoop::targetFor (Float4 peak) noexcept
{
    return min (Float4::splat (loopCeiling) / max (Float4::splat (1e-9f), peak), Float4::splat (1.0f));
}
inline float FreezeLoop::Glides::after (float before, float target) const noexcept
{
    // The release is the slower glide: above the target the attack's step lands lower, below it
    // the release's, so the lesser of the two is the one that applies, without a branch.
    return std::min (before * attack + target * attackShare, before * release + target * releaseShare);
}
inline void FreezeLoop::process (float& l, float& r) noexcept
{
    if (!active)
    {
        recover (1);
        return;
    }

    gain = glides.after (gain, targetFor (std::max (std::abs (l), std::abs (r))));
    l = softCeiling (l * gain);
    r = softCeiling (r * gain);
}
inline void FreezeLoop::processFrozen (float* l, float* r, int count) noexcept
{
    // the gain follows the pairs before the ceiling, so the ceilings can wait for the whole span;
    // held in locals, the gain and its coefficients do not go through memory between samples
    alignas (16) float targets[chunkLength];
    int n = 0;
    for (; n + 4 <= count; n += 4)
        targetFor (max (abs (Float4::load (r + n)), abs (Float4::load (l + n)))).store (targets + n);
    for (; n < count; ++n)
        targets[n] = targetFor (std::max (std::abs (l[n]), std::abs (r[n])));
    float g = gain;
    const Glides glide = glides;
    for (n = 0; n < count; ++n)
    {
        g = glide.after (g, targets[n]);
        l[n] *= g;
        r[n] *= g;
    }
    gain = g;
    softCeilingSpan (l, count, 1.0f, 1.0f);
    softCeilingSpan (r, count, 1.0f, 1.0f);
}
inline float FreezeLoop::releaseFade() const noexcept
{
    return releaseRemaining > 0
               ? static_cast<float> (static_cast<double> (releaseRemaining - 1) / static_cast<double> (releaseLength))
               : 1.0f;
}
inline void FreezeLoop::shapeOutput (float& l, float& r) const noexcept
{
    const float fade = releaseFade();
    l = softCeiling (l) * frozenOutputGain * fade;
    r = softCeiling (r) * frozenOutputGain * fade;
}
inline void FreezeLoop::shapeOutput (float* l, float* r, int count) const noexcept
{
    const float fade = releaseFade();
    softCeilingSpan (l, count, frozenOutputGain, fade);
    softCeilingSpan (r, count, frozenOutputGain, fade);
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
