/*
 * Drives the processor offline: a stereo signal goes through processBlock in blocks, and the
 * output comes back at the same length. Parameters are read and written as plain values by ID.
 * render neither prepares the processor nor attaches the play head, so callers do both beforehand;
 * it only moves the head's blockStart along.
 */
#pragma once

#include "Noise.h"
#include "PlayHead.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ombrelo::test
{
// Both channels must stay equally long, since size() looks only at the left and render indexes
// both by it.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
    size_t size() const { return left.size(); }
};

inline void setPlain (ombrelo::OmbreloAudioProcessor& p, const char* id, float value)
{
    p.setParameterPlain (id, value);
}

// Every parameter's plain value by ID.
using Values = std::map<std::string, float>;

inline float plainValue (const ombrelo::OmbreloAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

inline Values allValues (const ombrelo::OmbreloAudioProcessor& p)
{
    Values v;
    for (const auto* id : ids::all)
        v[id] = plainValue (p, id);
    return v;
}

// Feeds `input` through processBlock in blocks of `blockSize`; `beforeBlock` runs before each block.
inline Stereo render (ombrelo::OmbreloAudioProcessor& p, const Stereo& input, int blockSize,
                      TestPlayHead* playHead = nullptr, const std::function<void (juce::int64)>& beforeBlock = {})
{
    Stereo out (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
    {
        // The last block holds the remainder: 1000 samples at a block size of 512 give 512 and
        // then 488.
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), input.size() - start));
        if (beforeBlock)
            beforeBlock (static_cast<juce::int64> (start));
        // Set after beforeBlock, so a callback may change the head's other fields for this block
        // but not its blockStart.
        if (playHead != nullptr)
            playHead->blockStart = static_cast<juce::int64> (start);

        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, input.left[start + static_cast<size_t> (i)]);
            buffer.setSample (1, i, input.right[start + static_cast<size_t> (i)]);
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out.left[start + static_cast<size_t> (i)] = buffer.getSample (0, i);
            out.right[start + static_cast<size_t> (i)] = buffer.getSample (1, i);
        }
    }
    return out;
}

// Decaying noise bursts with a sine underneath: enough onsets and tone to exercise every stage.
inline Stereo testSignal (size_t n, double rate, unsigned seed = 1)
{
    Stereo s (n);
    Noise source (seed);
    for (size_t i = 0; i < n; ++i)
    {
        const float noise = source.bipolar();
        const double t = static_cast<double> (i) / rate;
        // Restarts at 1 every 0.37 s and falls to exp(-4.44), about 0.012, before the next burst.
        const double burst = std::exp (-12.0 * std::fmod (t, 0.37));
        const float tone = static_cast<float> (0.3 * std::sin (2.0 * 3.14159265358979 * 220.0 * t));
        // The noise enters the channels with opposite signs and the tone with the same sign, so
        // left and right differ; peaks stay within 0.7 and 0.54.
        s.left[i] = tone + 0.4f * noise * static_cast<float> (burst);
        s.right[i] = 0.8f * tone - 0.3f * noise * static_cast<float> (burst);
    }
    return s;
}
} // namespace ombrelo::test
