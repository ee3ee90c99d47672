#pragma once

#include "ParameterDescriptor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The plain value a parameter of the plug-in holds after a host writes a plain value to it, worked
// out without the framework, so that a build without it (the web build) sets exactly the value the
// plug-in would run with. A host write goes to 0..1 and back (clamped, snapped to the step counted
// from the minimum, through the skew, all in float), and the parameter tree reads the result back
// through 0..1 once more; every step below is the framework's own, in its order and its types.
namespace ombrelo::hostvalue
{
namespace detail
{
    inline float limit (float lowest, float highest, float v) noexcept
    {
        return v < lowest ? lowest : (highest < v ? highest : v);
    }

    // The framework's rounding of a float to an int: to nearest, ties to even.
    inline int roundToInt (float v) noexcept
    {
        const double shifted = static_cast<double> (v) + 6755399441055744.0;
        std::uint64_t bits = 0;
        std::memcpy (&bits, &shifted, sizeof bits);
        return static_cast<int> (static_cast<std::uint32_t> (bits));
    }

    inline float snap (const ParameterDescriptor& d, float v) noexcept
    {
        if (d.kind == ParameterKind::choice)
            return static_cast<float> (roundToInt (limit (d.minimum, d.maximum, v)));

        // a continuous parameter's step, and 1 for a switch
        const float interval = d.kind == ParameterKind::continuous ? d.step : 1.0f;
        v = d.minimum + interval * std::floor ((v - d.minimum) / interval + 0.5f);
        return (v <= d.minimum || d.maximum <= d.minimum) ? d.minimum : (v >= d.maximum ? d.maximum : v);
    }

    // The range's own mapping to 0..1, without snapping.
    inline float rangeTo0to1 (const ParameterDescriptor& d, float v) noexcept
    {
        if (d.kind == ParameterKind::choice)
            return limit (0.0f, 1.0f, limit (0.0f, 1.0f, v / d.maximum));

        const float proportion = limit (0.0f, 1.0f, (v - d.minimum) / (d.maximum - d.minimum));
        const float skew = d.kind == ParameterKind::continuous ? d.skew : 1.0f;
        return skew == 1.0f ? proportion : std::pow (proportion, skew);
    }

    inline float rangeFrom0to1 (const ParameterDescriptor& d, float proportion) noexcept
    {
        proportion = limit (0.0f, 1.0f, proportion);
        if (d.kind == ParameterKind::choice)
            return limit (0.0f, d.maximum, proportion * d.maximum);

        const float skew = d.kind == ParameterKind::continuous ? d.skew : 1.0f;
        if (skew != 1.0f && proportion > 0.0f)
            proportion = std::exp (std::log (proportion) / skew);
        return d.minimum + (d.maximum - d.minimum) * proportion;
    }

    // The parameter object's conversions: snapped on the way in and on the way out.
    inline float to0to1 (const ParameterDescriptor& d, float plain) noexcept
    {
        return rangeTo0to1 (d, snap (d, plain));
    }

    inline float from0to1 (const ParameterDescriptor& d, float normalised) noexcept
    {
        return snap (d, rangeFrom0to1 (d, limit (0.0f, 1.0f, normalised)));
    }

    // What the parameter object reports as its default, in 0..1.
    inline float default0to1 (const ParameterDescriptor& d) noexcept
    {
        return d.kind == ParameterKind::toggle ? (d.defaultValue >= 0.5f ? 1.0f : 0.0f) : to0to1 (d, d.defaultValue);
    }
} // namespace detail

// What the processor's block read takes in place of a value that is not a number.
inline float blockDefault (const ParameterDescriptor& d) noexcept
{
    return detail::from0to1 (d, detail::default0to1 (d));
}

// The value the processor's block read gives after a host writes `plain`: a write that is not a
// number leaves the parameter without a usable value and the read falls back to the default.
inline float afterHostWrite (const ParameterDescriptor& d, float plain) noexcept
{
    if (std::isnan (plain))
        return blockDefault (d);

    const float normalised = detail::to0to1 (d, plain);
    // a switch keeps the 0..1 value as it is given; a float or a choice keeps it in its plain range
    const float objectValue = d.kind == ParameterKind::toggle ? normalised : detail::from0to1 (d, normalised);
    const float reported = d.kind == ParameterKind::toggle ? objectValue : detail::to0to1 (d, objectValue);
    return detail::from0to1 (d, reported);
}

// A fresh instance's value: the parameter tree takes the default unsnapped, then, as its state is
// attached, sets the snapped default where that differs.
inline float initial (const ParameterDescriptor& d) noexcept
{
    const float unsnapped = detail::rangeFrom0to1 (d, detail::default0to1 (d));
    const float snapped = blockDefault (d);
    return snapped == unsnapped ? unsnapped : afterHostWrite (d, snapped);
}
} // namespace ombrelo::hostvalue
