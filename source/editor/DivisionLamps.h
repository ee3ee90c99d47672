#pragma once

#include "editor/ArtworkTables.h"
#include "processor/ParameterIds.h"

#include <juce_graphics/juce_graphics.h>

namespace ombrelo
{
// The column of tempo-division lamps under the sync switch: which lamp is lit, where the column
// takes clicks and the wheel, and what choosing a division writes.
struct DivisionLamps
{
    static constexpr int count = descriptorOf (Param::division).choices.count;
    static_assert (static_cast<int> (divisionLightPoints.size()) == count, "one lamp for each division");

    // The lit lamp for a plain "division" value: truncated towards zero, kept within the column.
    static int litIndex (float division) noexcept;

    // Dotted time pulses the lit lamp at 1.8 Hz between 0.35 and full strength.
    static float intensity (float dotted, double timeSeconds) noexcept;

    // The lamp a click at an artwork position selects, -1 for none: inside the column, the lamp
    // whose centre lies within 21 pixels up or down; where neighbours overlap the upper one wins.
    static int lampAt (juce::Point<float> artworkPosition) noexcept;

    // Whether the wheel at an artwork position steps the division.
    static bool takesWheel (juce::Point<float> artworkPosition) noexcept;

    // The division the wheel goes to from a plain "division" value: wheel up (and a purely
    // sideways wheel) to the shorter one. Not yet kept within the column.
    static int afterWheel (float division, float wheelDeltaY) noexcept;

    // The three normalised values choosing a division writes, each as its own gesture and in this
    // order, even where one keeps its value: the division (kept within the column); dotted time,
    // flipped by a click on the lit lamp while synced and cleared by everything else; sync on.
    struct Writes
    {
        float division, dotted, sync;
    };
    static Writes choose (int index, bool fromClick, float division, float sync, float dotted) noexcept;
};
} // namespace ombrelo
