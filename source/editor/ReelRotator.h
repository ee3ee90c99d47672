#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace ombrelo
{
// Turns one reel patch inside its circle and keeps the finished pixels of the last pose, so a
// frame of the animation is one bilinear pass over the circle and a plain copy to the screen.
//
// The pass repeats the framework's own transformed image drawing step for step (the same
// clip coverage, the same 24.8 fixed-point stepping along each span, the same weights and
// blending), so the reel looks as it would drawn through a graphics context with a rotation,
// at a fraction of the cost.
class ReelRotator
{
public:
    // `patch` is the square cut from the full-size artwork, `background` the static picture it
    // turns over and `destination` where the patch lands, in the pixels of `background`.
    void prepare (const juce::Image& patch, juce::Rectangle<float> destination, const juce::Image& background);
    void reset();

    bool isPrepared() const noexcept { return frame.isValid(); }

    // The part of `background` the turning reel can touch: the bounds of its circle.
    juce::Rectangle<int> area() const noexcept { return frameArea; }
    static juce::Rectangle<int> areaFor (juce::Rectangle<float> destination);

    // The picture of `area()` with the reel turned clockwise by `angle` radians about its centre.
    const juce::Image& frameAt (float angle);

    // One pixel or span of the circle's clip, in background pixels, as the framework fills it.
    struct Run
    {
        int y, x, width;
        juce::uint32 alpha; // 256: plain blend
        int below = -1;     // partly covered: where its background pixels start in `edgeBackground`
    };

private:
    void render (float angle);

    juce::Image source;     // contiguous copy of the patch
    juce::Image underneath; // the background under the circle, for blending
    juce::Image frame;
    juce::Rectangle<int> frameArea;
    juce::Rectangle<float> destinationArea;
    std::vector<Run> runs; // the circle's coverage
    // The background under the partly covered rim, in run order: read in sequence every frame
    // instead of one scattered cache line per rim pixel.
    std::vector<juce::PixelARGB> edgeBackground;
    float renderedAngle = 0.0f;
    juce::uint32 warmth = 0; // keeps the cache-warming reads from being optimised away
    bool rendered = false;
};
} // namespace ombrelo
