/*
 * Linear mapping between the artwork and an editor of one fixed size, computed from values set in
 * the constructor, so a resized editor needs a new layout. Horizontal and vertical scales are
 * independent.
 */
#include "ArtworkLayout.h"

#include <cmath>

namespace ombrelo
{
ArtworkLayout::ArtworkLayout (int editorWidth, int editorHeight) noexcept
    : bounds (editorWidth, editorHeight), width ((float)editorWidth), height ((float)editorHeight),
      sx (width / (float)artworkWidth), sy (height / (float)artworkHeight)
{
}

juce::Rectangle<int> ArtworkLayout::place (float x, float y, float w, float h) const noexcept
{
    // nearbyint rounds halves to even in the default rounding mode
    const auto alongX = [this] (float v) { return (int)std::nearbyint (v * width / (float)artworkWidth); };
    // Width and height are rounded apart from the position: at half scale, y 1 and h 1 both become
    // 0, though the bottom edge scales to 1.
    const auto alongY = [this] (float v) { return (int)std::nearbyint (v * height / (float)artworkHeight); };
    return {alongX (x), alongY (y), alongX (w), alongY (h)};
}

juce::Rectangle<float> ArtworkLayout::scaled (const ArtworkRectF& r) const noexcept
{
    return {r.x * sx, r.y * sy, r.width * sx, r.height * sy};
}

juce::Rectangle<float> ArtworkLayout::scaled (const ArtworkRect& r) const noexcept
{
    return {(float)r.x * sx, (float)r.y * sy, (float)r.width * sx, (float)r.height * sy};
}

juce::Rectangle<int> ArtworkLayout::areaOutward (const ArtworkRectF& r) const noexcept
{
    // Clipping comes last because the extra pixel can cross the editor's edge.
    return scaled (r).getSmallestIntegerContainer().expanded (1).getIntersection (bounds);
}

juce::Point<float> ArtworkLayout::toArtwork (juce::Point<float> editorPosition) const noexcept
{
    // Divides by the editor size, which must not be zero.
    return {editorPosition.x * (float)artworkWidth / width, editorPosition.y * (float)artworkHeight / height};
}
} // namespace ombrelo
