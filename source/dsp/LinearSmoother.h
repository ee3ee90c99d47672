/*
 * Moves a value to its target in equal steps, one per call of next(). setTarget() takes its step
 * from wherever the ramp stands, so a new target in mid-ramp causes no jump. Until setRampLength()
 * has been given a positive length, targets are taken over at once.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace ombrelo::dsp
{
// Linear parameter ramp. A new target within float tolerance of the present one changes nothing,
// so a host that resends the same value never restarts a ramp.
class LinearSmoother
{
public:
    void setRampLength (int steps) noexcept { rampLength = steps; }

    void snap (float value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    void setTarget (float value) noexcept
    {
        // Compared with the target, not the current value, so a ramp under way runs on
        // undisturbed.
        if (approximatelyEqual (value, target))
            return;

        if (rampLength <= 0)
        {
            snap (value);
            return;
        }

        target = value;
        remaining = rampLength;
        increment = (target - current) / static_cast<float> (remaining);
    }

    float next() noexcept
    {
        if (remaining <= 0)
            return target;

        --remaining;

        // The last step takes the target itself, dropping the rounding error the additions
        // gathered: 0 to 1 in four steps gives 0.25, 0.5, 0.75, 1.
        if (remaining > 0)
            current += increment;
        else
            current = target;

        return current;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    bool isRamping() const noexcept { return remaining > 0; }

    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (!(std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min() ||
               diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f, target = 0.0f, increment = 0.0f;
    int remaining = 0, rampLength = 0;
};
} // namespace ombrelo::dsp
