#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace ombrelo::render
{
// The host's transport as the options describe it: a position on the host's timeline that moves
// on while playing, a tempo map over that timeline, a loop range the position jumps back from,
// locates, stops and starts at times of the render. Blocks are cut where the transport jumps or
// stops, as hosts split their cycles at loop ends and locates.
class HostTimeline : public juce::AudioPlayHead
{
public:
    HostTimeline (const Options& o, double rate);

    // How many of at most maximum samples the block starting at render sample start may hold.
    int blockLength (juce::int64 start, int maximum) const;
    // Applies what happens at the block's first sample: stops, starts, locates, the loop jump.
    void setBlockStart (juce::int64 start);
    // The transport moves on by the block's n samples.
    void endBlock (int n);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    struct TempoSegment
    {
        juce::int64 from; // timeline sample
        double bpm, beatAtFrom;
    };
    struct Event
    {
        juce::int64 at; // render sample
        enum Kind
        {
            stop,
            start,
            locate
        } kind;
        juce::int64 target = 0; // timeline sample of a locate
    };

    const TempoSegment& segmentAt (juce::int64 position) const;
    double beatAt (juce::int64 position) const;

    double sampleRate;
    std::vector<TempoSegment> tempoMap;
    std::vector<Event> events; // in render order
    juce::int64 loopStart = 0, loopEnd = -1;
    bool neverPlays = false;
    juce::int64 playFromSample = 0;

    size_t nextEvent = 0;
    bool playing = false, stoppedByEvent = false;
    juce::int64 position = 0; // on the host's timeline
};
} // namespace ombrelo::render
