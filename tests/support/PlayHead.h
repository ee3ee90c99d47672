#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace ombrelo::test
{
// A host transport for the tests. By default it plays from sample 0 at 120 BPM and reports the
// beat counted from the start of play; the fields below turn it into the hosts the tests need:
// one that starts later or never, one that gives only a sample position, one whose beat is
// rounded to ticks or arrives a few samples off, or one that reports whatever the test states.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    double rate = 48000.0;
    std::optional<double> bpm = 120.0; // nullopt: the host gives no tempo
    juce::int64 playFrom = 0;          // first sample of play; -1: never plays
    juce::int64 blockStart = 0;        // first sample of the present block
    juce::int64 sampleOffset = 0;      // the host's sample count at this plug-in's first block

    bool reportsPosition = true;        // false: the host answers with no position at all
    bool reportsBeat = true;            // false: no musical position (some LV2 hosts)
    bool reportsSamplePosition = false; // true: the sample position, sampleOffset + blockStart

    double ticksPerBeat = 0.0; // > 0: the beat is rounded to this resolution
    int jitterSamples = 0;     // > 0: the beat arrives up to this many samples early or late (not at sample 0)

    std::optional<bool> playing; // set: reported as is instead of following playFrom
    std::optional<double> ppq;   // set: reported as is instead of counted

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!reportsPosition)
            return {};

        PositionInfo info;
        const bool isPlaying = playing.value_or (playFrom >= 0 && blockStart >= playFrom);
        info.setIsPlaying (isPlaying);
        if (bpm)
            info.setBpm (*bpm);
        if (reportsSamplePosition)
            info.setTimeInSamples (sampleOffset + blockStart);
        if (reportsBeat)
            info.setPpqPosition (ppq ? *ppq : (isPlaying ? countedBeat() : 0.0));
        return info;
    }

private:
    double countedBeat() const
    {
        double samples = static_cast<double> (sampleOffset + blockStart - playFrom);
        if (jitterSamples > 0 && blockStart > 0)
        {
            const auto hash = static_cast<std::uint32_t> (blockStart) * 2654435761u;
            samples += static_cast<double> (
                static_cast<int> ((hash >> 16) % static_cast<std::uint32_t> (2 * jitterSamples + 1)) - jitterSamples);
        }
        double beat = samples * bpm.value_or (0.0) / (60.0 * rate);
        if (ticksPerBeat > 0.0)
            beat = std::round (beat * ticksPerBeat) / ticksPerBeat;
        return beat;
    }
};
} // namespace ombrelo::test
