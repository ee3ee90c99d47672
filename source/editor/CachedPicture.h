#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace ombrelo
{
// A picture drawn once at a given size and reused until the size changes or it is dropped, so
// repaints copy its pixels instead of drawing it again.
class CachedPicture
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    // The picture at width x height, drawn by `paint` when the size differs from the last one.
    const juce::Image& at (int width, int height, const Painter& paint);

    void reset() { image = {}; }

private:
    juce::Image image;
};
} // namespace ombrelo
