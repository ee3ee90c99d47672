/*
 * Drives a processor offline for the tests. testSignal builds a repeatable stereo input; render
 * cuts it into host-sized blocks, passes each through processBlock and collects the results in a
 * Stereo of the same length. If a ScriptedPlayHead is passed, render moves its blockStart before
 * each call, and getPosition works out play state and beat from that on demand. Preparing the
 * processor and attaching the play head are the caller's job, before render.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <functional>
#include <vector>

namespace ombrelo::test
{
// A scripted host transport: playing from a given sample, a fixed tempo, ppq counted from the
// start of play.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double rate = 48000.0;
    juce::int64 playFrom = 0; // -1: never plays
    juce::int64 blockStart = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        // Play state is judged at the block start only: with playFrom 700 and blocks of 512, the
        // block at 1024 is the first to report playing.
        const bool playing = playFrom >= 0 && blockStart >= playFrom;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        // At 120 BPM and 48 kHz, 24000 samples after playFrom give 24000 * 120 / (60 * 48000) = 1
        // quarter note.
        info.setPpqPosition (playing ? static_cast<double> (blockStart - playFrom) * bpm / (60.0 * rate) : 0.0);
        return info;
    }
};

struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
    size_t size() const { return left.size(); }
};

inline void setPlain (CorvaneAudioProcessor& p, const char* id, float value) { p.setParameterPlain (id, value); }

// Feeds `input` through processBlock in blocks of `blockSize`; `beforeBlock` runs before each block.
inline Stereo render (CorvaneAudioProcessor& p, const Stereo& input, int blockSize, ScriptedPlayHead* playHead = nullptr,
                      const std::function<void (juce::int64)>& beforeBlock = {})
{
    Stereo out (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), input.size() - start));
        if (beforeBlock)
            beforeBlock (static_cast<juce::int64> (start));
        // Comes after beforeBlock, so with a play head passed here, a blockStart written by that
        // callback is overwritten.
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
    unsigned state = seed;
    for (size_t i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly: 0 maps to -1, and 16777215 / 8388607.5 - 1 gives
        // 1.
        const float noise = static_cast<float> (state >> 8) / 8388607.5f - 1.0f;
        const double t = static_cast<double> (i) / rate;
        // Jumps back to 1 every 0.37 s, having fallen to exp(-4.44), about 0.012, just before.
        const double burst = std::exp (-12.0 * std::fmod (t, 0.37));
        const float tone = static_cast<float> (0.3 * std::sin (2.0 * 3.14159265358979 * 220.0 * t));
        s.left[i] = tone + 0.4f * noise * static_cast<float> (burst);
        s.right[i] = 0.8f * tone - 0.3f * noise * static_cast<float> (burst);
    }
    return s;
}
} // namespace ombrelo::test
