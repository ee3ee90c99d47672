// One frame of a turning reel at the smallest, the opening and the largest window width.

#include "editor/ReelRotator.h"

#include <benchmark/benchmark.h>

namespace
{
void reelFrame (benchmark::State& state)
{
    const int width = (int)state.range (0);

    // A patch with detail everywhere, as the reel artwork has.
    juce::Image patch (juce::Image::ARGB, 300, 300, false);
    for (int y = 0; y < patch.getHeight(); ++y)
        for (int x = 0; x < patch.getWidth(); ++x)
            patch.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 3), (juce::uint8) (x ^ y)));
    juce::Image background (juce::Image::RGB, width, width * 2 / 3, false);
    background.clear (background.getBounds(), juce::Colours::grey);

    const float scale = (float)width / 1536.0f;
    ombrelo::ReelRotator rotator;
    rotator.prepare (patch, {198.0f * scale, 86.0f * scale, 300.0f * scale, 300.0f * scale}, background);

    float angle = 0.0f;
    for (auto _ : state)
    {
        angle += 0.04f; // one frame of the left reel at 30 frames a second
        benchmark::DoNotOptimize (rotator.frameAt (angle).getWidth());
    }
    state.counters["pixels"] = (double)rotator.area().getWidth() * rotator.area().getHeight();
}
} // namespace

BENCHMARK (reelFrame)->Arg (900)->Arg (1200)->Arg (1536)->Unit (benchmark::kMicrosecond);
