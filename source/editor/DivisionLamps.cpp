/*
 * Stateless rules for the division column. lampAt and afterWheel turn mouse input into an index,
 * and choose clamps that index and turns it into the values to write.
 */
#include "DivisionLamps.h"

#include <cmath>

namespace ombrelo
{
namespace
{
    // The column in artwork pixels: clicks anywhere across it, the wheel only beside the lamps.
    constexpr float columnLeft = 1390.0f, columnRight = 1534.0f;
    constexpr float wheelTop = 492.0f, wheelBottom = 718.0f;
    constexpr float hitReach = 21.0f;
} // namespace

int DivisionLamps::litIndex (float division) noexcept
{
    return (int)juce::jlimit (0.0f, (float)(count - 1), division);
}

float DivisionLamps::intensity (float dotted, double timeSeconds) noexcept
{
    if (dotted < 0.5f)
        return 1.0f;
    const double phase = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1.8 * timeSeconds);
    return 0.35f + 0.65f * (float)phase;
}

int DivisionLamps::lampAt (juce::Point<float> p) noexcept
{
    if (p.x < columnLeft || p.x > columnRight)
        return -1;
    // The upper lamp wins because the search runs downwards: y 640 is 15 from lamp 3 and 18 from
    // lamp 4, and gives 3.
    for (int i = 0; i < count; ++i)
        if (std::abs (divisionLightPoints[(size_t)i].y - p.y) <= hitReach)
            return i;
    return -1;
}

bool DivisionLamps::takesWheel (juce::Point<float> p) noexcept
{
    return p.x >= columnLeft && p.x <= columnRight && p.y >= wheelTop && p.y <= wheelBottom;
}

int DivisionLamps::afterWheel (float division, float wheelDeltaY) noexcept
{
    // From lamp 0, wheel up gives -1, which choose clamps back to 0.
    return litIndex (division) + (wheelDeltaY >= 0.0f ? -1 : +1);
}

DivisionLamps::Writes DivisionLamps::choose (int index, bool fromClick, float division, float sync,
                                             float dotted) noexcept
{
    const int target = juce::jlimit (0, count - 1, index);
    const bool flipsDotted = fromClick && sync >= 0.5f && target == litIndex (division);
    // Dividing by count - 1 spreads the six divisions over 0 to 1, so lamp 3 writes 0.6.
    return {(float)target / (float)(count - 1), flipsDotted && dotted < 0.5f ? 1.0f : 0.0f, 1.0f};
}
} // namespace ombrelo
