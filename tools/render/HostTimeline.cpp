/*
 * Simulates a host's transport for a render, block by block. Two clocks run side by side: the
 * input's sample count triggers stops, starts and locates, while `position` is the song position
 * that loops, jumps and sets tempo and beat. For each block, setBlockStart applies what is due,
 * blockLength and getPosition then read that state, and endBlock advances it.
 */
#include "HostTimeline.h"

#include <algorithm>

namespace ombrelo::render
{
HostTimeline::HostTimeline (const Options& o, double rate)
    : sampleRate (rate), neverPlays (o.stopped),
      playFromSample (o.stoppedUntil >= 0.0 ? secondsToSample (o.stoppedUntil, rate) : 0)
{
    tempoMap.push_back ({0, o.tempo, 0.0});
    auto marks = o.tempoMarks;
    std::stable_sort (marks.begin(), marks.end(), [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
    for (const auto& m : marks)
    {
        const auto from = secondsToSample (m.seconds, rate);
        // Taken before the new segment is added, so beats run on without a jump: at 120 bpm a mark
        // at 10 s starts at beat 20. A mark on the same sample as the last segment replaces just
        // its tempo.
        const double beat = beatAt (from);
        if (from == tempoMap.back().from)
            tempoMap.back().bpm = m.bpm;
        else
            tempoMap.push_back ({from, m.bpm, beat});
    }

    if (o.loop.has_value())
    {
        loopStart = secondsToSample (o.loop->start, rate);
        loopEnd = secondsToSample (o.loop->end, rate);
    }

    for (const auto& t : o.stopTimes)
        events.push_back ({secondsToSample (t, rate), Event::stop});
    for (const auto& t : o.startTimes)
        events.push_back ({secondsToSample (t, rate), Event::start});
    for (const auto& l : o.locates)
        events.push_back ({secondsToSample (l.seconds, rate), Event::locate, secondsToSample (l.target, rate)});
    // The stable sort keeps the order of insertion on equal samples: stop, start, locate. A stop
    // and a start together therefore leave the transport running.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.at < b.at; });
}

const HostTimeline::TempoSegment& HostTimeline::segmentAt (juce::int64 at) const
{
    // Finds the first segment beginning after `at` and steps back one, so a segment includes its
    // own first sample.
    auto it = std::upper_bound (tempoMap.begin(), tempoMap.end(), at,
                                [] (juce::int64 x, const TempoSegment& s) { return x < s.from; });
    return it == tempoMap.begin() ? tempoMap.front() : *(it - 1);
}

double HostTimeline::beatAt (juce::int64 at) const
{
    const auto& s = segmentAt (at);
    // the first segment reads as a steady tempo from the start of the timeline
    return s.beatAtFrom + static_cast<double> (at - s.from) * s.bpm / (60.0 * sampleRate);
}

int HostTimeline::blockLength (juce::int64 start, int maximum) const
{
    juce::int64 length = maximum;
    for (size_t k = nextEvent; k < events.size(); ++k)
        if (events[k].at > start)
        {
            // Ends the block where the next event falls: from sample 1000 with a maximum of 512,
            // an event at 1200 gives 200.
            length = std::min (length, events[k].at - start);
            break;
        }
    if (playing && loopEnd > loopStart && position < loopEnd)
        length = std::min (length, loopEnd - position);
    return static_cast<int> (std::max<juce::int64> (1, length));
}

void HostTimeline::setBlockStart (juce::int64 start)
{
    for (; nextEvent < events.size() && events[nextEvent].at <= start; ++nextEvent)
    {
        const auto& e = events[nextEvent];
        if (e.kind == Event::stop)
            stoppedByEvent = true;
        else if (e.kind == Event::start)
            stoppedByEvent = false;
        else
            position = e.target;
    }

    playing = !neverPlays && !stoppedByEvent && start >= playFromSample;
    // the host jumps back when the loop's end is reached, however many times the input lasts
    if (playing && loopEnd > loopStart && position >= loopEnd)
        position = loopStart + (position - loopEnd) % (loopEnd - loopStart);
}

void HostTimeline::endBlock (int n)
{
    if (playing)
        position += n;
}

juce::Optional<HostTimeline::PositionInfo> HostTimeline::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (playing);
    info.setBpm (segmentAt (position).bpm);
    info.setPpqPosition (playing ? beatAt (position) : 0.0);
    return info;
}
} // namespace ombrelo::render
