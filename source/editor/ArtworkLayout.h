#pragma once

#include "editor/ArtworkTables.h"

#include <juce_graphics/juce_graphics.h>

namespace ombrelo
{
// Maps positions on the artwork to an editor of a given size and back. Each mapping keeps the
// arithmetic the editor has always used, so children and pictures land on the same pixels.
class ArtworkLayout
{
public:
    ArtworkLayout (int editorWidth, int editorHeight) noexcept;

    // Editor pixels per artwork pixel.
    float scaleX() const noexcept { return sx; }
    float scaleY() const noexcept { return sy; }

    // Where a child goes: each edge value scaled and rounded to nearest, ties to even (92.5 gives 92).
    juce::Rectangle<int> place (float x, float y, float w, float h) const noexcept;
    juce::Rectangle<int> place (const ArtworkRectF& r) const noexcept { return place (r.x, r.y, r.width, r.height); }

    // The same rectangle unrounded, for drawing.
    juce::Rectangle<float> scaled (const ArtworkRectF&) const noexcept;
    juce::Rectangle<float> scaled (const ArtworkRect&) const noexcept;

    // The smallest editor rectangle holding an artwork rectangle, one pixel more for antialiasing,
    // within the editor.
    juce::Rectangle<int> areaOutward (const ArtworkRectF&) const noexcept;

    // An editor position (a mouse event's) in artwork pixels.
    juce::Point<float> toArtwork (juce::Point<float> editorPosition) const noexcept;

private:
    juce::Rectangle<int> bounds;
    float width, height, sx, sy;
};
} // namespace ombrelo
