#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ombrelo
{
// Lamps and sockets are circles about a centre.
inline void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

inline void drawCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
{
    g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
}
} // namespace ombrelo
