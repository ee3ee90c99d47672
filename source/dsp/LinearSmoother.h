#pragma once

#include "Lanes.h"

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
    friend class FourRamps;

    float current = 0.0f, target = 0.0f, increment = 0.0f;
    int remaining = 0, rampLength = 0;
};

// Four ramps moved on side by side in lanes: lane k of each next() has the bits ramps[k].next()
// would give, and writeBack leaves each ramp as those calls would have.
class FourRamps
{
public:
    explicit FourRamps (const LinearSmoother* ramps) noexcept
    {
        float current[4], increment[4], target[4], lastMovingStep[4];
        for (int k = 0; k < 4; ++k)
        {
            current[k] = ramps[k].current;
            increment[k] = ramps[k].increment;
            target[k] = ramps[k].target;
            // next() adds while more than one call remains and gives the target from then on
            lastMovingStep[k] = static_cast<float> (ramps[k].remaining - 2);
        }
        moving = Float4::load (current);
        step = Float4::load (increment);
        end = Float4::load (target);
        lastMoving = Float4::load (lastMovingStep);
        value = moving;
    }

    Float4 next() noexcept
    {
        moving = moving + step;
        value = select (greaterThan (index, lastMoving), end, moving);
        index = index + Float4::splat (1.0f);
        ++taken;
        return value;
    }

    void writeBack (LinearSmoother* ramps) const noexcept
    {
        float after[4];
        value.store (after);
        for (int k = 0; k < 4; ++k)
        {
            auto& r = ramps[k];
            if (r.remaining <= 0)
                continue;
            // a ramp that ended gave its target last
            r.remaining = std::max (0, r.remaining - taken);
            r.current = after[k];
        }
    }

private:
    Float4 moving, step, end, lastMoving, value;
    Float4 index = Float4::splat (0.0f); // calls so far, exact in a float far beyond any ramp
    int taken = 0;
};
} // namespace ombrelo::dsp
