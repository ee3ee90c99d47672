#pragma once

// The fixed set of renders whose output is kept in tests/golden: the same cases, input and render
// loop serve the generator that wrote those files and the test that compares every build with them.

#include "Noise.h"
#include "PlayHead.h"
#include "presets/FactoryPresets.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ombrelo::test::golden
{
namespace ids = ombrelo::ids;

// Interleaved stereo frames.
using Frames = std::vector<float>;

struct Case
{
    std::string name;
    double rate = 48000.0;
    std::vector<int> blockSizes{512};                            // cycled
    int frames = 0;                                              // rendered
    int storedFrom = 0;                                          // first frame kept and compared (the rest is pre-roll)
    std::function<void (ombrelo::OmbreloAudioProcessor&)> setup; // before prepareToPlay
    std::function<void (ombrelo::OmbreloAudioProcessor&, std::int64_t frame)> automate; // before each block
    std::int64_t transportStart = -1;                                                   // -1: no play head
    float inputGain = 1.0f;
    bool octaveDownSounds = false;
};

inline void set (ombrelo::OmbreloAudioProcessor& p, const char* id, float plainValue)
{
    p.setParameterPlain (id, plainValue);
}

// The "every stage active" setting: full age and motion, all three voices, near-full feedback,
// sync on and full spread.
inline void everyStageActive (ombrelo::OmbreloAudioProcessor& p)
{
    set (p, ids::age, 100.0f);
    set (p, ids::ageMotion, 100.0f);
    set (p, ids::octaveLow, 100.0f);
    set (p, ids::octaveNormal, 100.0f);
    set (p, ids::octaveHigh, 100.0f);
    set (p, ids::feedback, 95.0f);
    set (p, ids::sync, 1.0f);
    set (p, ids::spread, 100.0f);
}

// Bursts of noise over a 220 Hz tone and a 70 Hz tone in opposite phase on the two sides (so the
// mono low end matters). Only additions and multiplications per sample: the same bits on every
// build of the test.
inline Frames input (int frames, double rate, std::uint32_t seed = 0x2545f491u)
{
    Frames x (static_cast<size_t> (frames) * 2);

    struct Oscillator
    {
        double coefficient, previous, current;
        Oscillator (double hz, double rate)
            : coefficient (2.0 * std::cos (6.283185307179586 * hz / rate)),
              previous (-std::sin (6.283185307179586 * hz / rate)), current (0.0)
        {
        }
        double next()
        {
            const double out = current;
            const double n = coefficient * current - previous;
            previous = current;
            current = n;
            return out;
        }
    };

    Oscillator tone (220.0, rate), low (70.0, rate);
    Noise noise (seed);
    const double decay = std::exp (-12.0 / rate);
    const int burstPeriod = static_cast<int> (0.37 * rate);
    double burst = 1.0;

    for (int i = 0; i < frames; ++i)
    {
        const double noiseL = noise.bipolarDouble();
        const double noiseR = noise.bipolarDouble();

        burst = (i % burstPeriod == 0) ? 1.0 : burst * decay;
        const double t = 0.25 * tone.next();
        const double l = 0.2 * low.next();

        x[2 * static_cast<size_t> (i)] = static_cast<float> (t + l + 0.4 * burst * noiseL);
        x[2 * static_cast<size_t> (i) + 1] = static_cast<float> (0.8 * t - l + 0.3 * burst * (0.5 * noiseL + noiseR));
    }
    return x;
}

// Renders a case on the given input (interleaved, case.frames long); returns the kept frames.
inline Frames render (const Case& c, const Frames& in)
{
    ombrelo::OmbreloAudioProcessor p;
    if (c.setup)
        c.setup (p);

    // before its start the transport reports stopped, so the start triggers the transport-start reset
    TestPlayHead transport;
    transport.rate = c.rate;
    transport.playFrom = c.transportStart;
    if (c.transportStart >= 0)
        p.setPlayHead (&transport);

    const int largestBlock = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
    p.prepareToPlay (c.rate, largestBlock);

    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    Frames out (static_cast<size_t> (c.frames - c.storedFrom) * 2);

    size_t nextBlock = 0;
    for (int start = 0; start < c.frames;)
    {
        const int n = std::min (c.blockSizes[nextBlock++ % c.blockSizes.size()], c.frames - start);
        if (c.automate)
            c.automate (p, start);
        transport.blockStart = start;

        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, in[2 * static_cast<size_t> (start + i) + static_cast<size_t> (ch)]);

        p.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
            if (start + i >= c.storedFrom)
                for (int ch = 0; ch < 2; ++ch)
                    out[2 * static_cast<size_t> (start + i - c.storedFrom) + static_cast<size_t> (ch)] =
                        buffer.getSample (ch, i);
        start += n;
    }

    p.setPlayHead (nullptr);
    return out;
}

inline Frames inputFor (const Case& c)
{
    auto in = input (c.frames, c.rate);
    for (auto& x : in)
        x *= c.inputGain;
    return in;
}

inline Frames render (const Case& c)
{
    return render (c, inputFor (c));
}

// Every parameter moves: smooth sweeps for the continuous ones, steps for switches and choices.
inline void automateEverything (ombrelo::OmbreloAudioProcessor& p, std::int64_t frame, double rate)
{
    const double t = static_cast<double> (frame) / rate;
    const auto sweep = [t] (double periodSeconds)
    {
        const double ph = t / periodSeconds - std::floor (t / periodSeconds);
        return static_cast<float> (ph < 0.5 ? 2.0 * ph : 2.0 - 2.0 * ph); // triangle 0..1..0
    };

    set (p, ids::time, 60.0f + 500.0f * sweep (0.9));
    set (p, ids::feedback, t < 0.25 ? 0.0f : 100.0f * sweep (1.3));
    set (p, ids::fade, 2.0f + 150.0f * sweep (0.7));
    set (p, ids::age, 100.0f * sweep (1.1));
    set (p, ids::spread, 100.0f * sweep (0.6));
    set (p, ids::mix, 20.0f + 80.0f * sweep (0.8));
    set (p, ids::freeze, (t > 0.95 && t < 1.15) ? 1.0f : 0.0f);
    set (p, ids::sync, (t > 0.5 && t < 0.9) || t > 1.3 ? 1.0f : 0.0f);
    set (p, ids::division, static_cast<float> (static_cast<int> (t / 0.11) % 6));
    set (p, ids::dotted, static_cast<int> (t / 0.17) % 2 == 1 ? 1.0f : 0.0f);
    set (p, ids::octaveMode, static_cast<float> (static_cast<int> (t / 0.3) % 3)); // legacy: never heard
    set (p, ids::octaveBlend, 100.0f * sweep (0.5));                               // legacy: never heard
    set (p, ids::octaveLow, 100.0f * sweep (1.0));
    set (p, ids::octaveNormal, 100.0f - 60.0f * sweep (0.75));
    set (p, ids::octaveHigh, 100.0f * sweep (0.65));
    set (p, ids::ageMotion, 100.0f * sweep (1.2));
    set (p, ids::output, -12.0f + 15.0f * sweep (0.55));
}

inline std::vector<Case> cases()
{
    std::vector<Case> all;
    const auto seconds = [] (double s, double rate) { return static_cast<int> (s * rate); };

    {
        Case c;
        c.name = "defaults_48k";
        c.frames = seconds (1.0, c.rate);
        all.push_back (c);
    }
    {
        Case c;
        c.name = "every_stage_48k";
        c.frames = seconds (1.0, c.rate);
        c.setup = everyStageActive;
        c.octaveDownSounds = true;
        all.push_back (c);
    }
    {
        Case c;
        c.name = "every_stage_44k1_odd_blocks";
        c.rate = 44100.0;
        c.blockSizes = {441, 97, 1, 1024, 3};
        c.frames = seconds (0.8, c.rate);
        c.setup = everyStageActive;
        c.octaveDownSounds = true;
        all.push_back (c);
    }
    {
        Case c;
        c.name = "every_stage_96k";
        c.rate = 96000.0;
        c.blockSizes = {333};
        c.frames = seconds (0.5, c.rate);
        c.setup = everyStageActive;
        c.octaveDownSounds = true;
        all.push_back (c);
    }
    {
        Case c;
        c.name = "free_every_stage_short_time";
        c.frames = seconds (1.0, c.rate);
        c.setup = [] (ombrelo::OmbreloAudioProcessor& p)
        {
            everyStageActive (p);
            set (p, ids::sync, 0.0f);
            set (p, ids::time, 120.0f);
        };
        c.octaveDownSounds = true;
        all.push_back (c);
    }
    {
        Case c;
        c.name = "zero_feedback_erase";
        c.blockSizes = {200};
        c.frames = seconds (0.5, c.rate);
        c.setup = [] (ombrelo::OmbreloAudioProcessor& p)
        {
            set (p, ids::feedback, 0.0f);
            set (p, ids::age, 0.0f);
            set (p, ids::time, 80.0f);
            set (p, ids::mix, 100.0f);
        };
        all.push_back (c);
    }
    {
        // a hot input at full age: the saturator's loudness compensation runs into its upper limit
        Case c;
        c.name = "full_age_hot_input";
        c.frames = seconds (1.0, c.rate);
        c.inputGain = 4.0f;
        c.setup = [] (ombrelo::OmbreloAudioProcessor& p)
        {
            set (p, ids::age, 100.0f);
            set (p, ids::time, 200.0f);
            set (p, ids::feedback, 50.0f);
            set (p, ids::mix, 100.0f);
            set (p, ids::output, -12.0f);
        };
        all.push_back (c);
    }
    {
        // on, a release cancelled by switching on again 10 ms after it began, then a full release
        Case c;
        c.name = "freeze_cycle";
        c.blockSizes = {256};
        c.frames = seconds (1.2, c.rate);
        c.setup = [] (ombrelo::OmbreloAudioProcessor& p)
        {
            set (p, ids::time, 150.0f);
            set (p, ids::feedback, 50.0f);
            set (p, ids::mix, 70.0f);
        };
        c.automate = [rate = c.rate] (ombrelo::OmbreloAudioProcessor& p, std::int64_t frame)
        {
            const double t = static_cast<double> (frame) / rate;
            const bool on = (t >= 0.35 && t < 0.75) || (t >= 0.76 && t < 0.9);
            set (p, ids::freeze, on ? 1.0f : 0.0f);
        };
        all.push_back (c);
    }
    {
        // stopped transport, then play (full reset), then 1/4 -> 1/8, then dotted
        Case c;
        c.name = "sync_transport_and_division";
        c.blockSizes = {128};
        c.frames = seconds (1.2, c.rate);
        c.transportStart = seconds (0.25, c.rate);
        c.setup = [] (ombrelo::OmbreloAudioProcessor& p)
        {
            set (p, ids::sync, 1.0f);
            set (p, ids::division, 3.0f);
            set (p, ids::feedback, 60.0f);
            set (p, ids::mix, 80.0f);
        };
        c.automate = [rate = c.rate] (ombrelo::OmbreloAudioProcessor& p, std::int64_t frame)
        {
            const double t = static_cast<double> (frame) / rate;
            set (p, ids::division, t < 0.6 ? 3.0f : 2.0f);
            set (p, ids::dotted, t < 0.85 ? 0.0f : 1.0f);
        };
        all.push_back (c);
    }
    {
        // free mode across a transport start, which resets the whole engine mid-stream
        Case c;
        c.name = "free_transport_start";
        c.blockSizes = {300};
        c.frames = seconds (1.0, c.rate);
        c.transportStart = seconds (0.45, c.rate);
        c.setup = [] (ombrelo::OmbreloAudioProcessor& p)
        {
            set (p, ids::time, 180.0f);
            set (p, ids::feedback, 70.0f);
            set (p, ids::age, 60.0f);
            set (p, ids::spread, 80.0f);
            set (p, ids::mix, 80.0f);
        };
        all.push_back (c);
    }
    {
        Case c;
        c.name = "automation_every_parameter";
        c.blockSizes = {1, 37, 256, 129, 511, 64};
        c.frames = seconds (1.5, c.rate);
        c.automate = [rate = c.rate] (ombrelo::OmbreloAudioProcessor& p, std::int64_t frame)
        { automateEverything (p, frame, rate); };
        c.octaveDownSounds = true;
        all.push_back (c);
    }

    // each factory preset after a pre-roll long enough for its repeats to sound
    for (int i = 0; i < ombrelo::numFactoryPresets; ++i)
    {
        const auto& row = ombrelo::factoryPresets[i];
        Case c;
        c.name = "preset_" +
                 juce::String (row.name).replaceCharacter (' ', '_').removeCharacters ("-").toLowerCase().toStdString();
        // free mode: the second head first plays after half the time; synced: the first segment
        // (half the note, at 120 BPM without a host) is silent
        const double note = ombrelo::dsp::noteLengths[row.division] * (row.dotted ? 1.5 : 1.0);
        const double preRoll =
            std::max (0.6, row.sync ? 0.25 * note + 0.15 : 0.6 * static_cast<double> (row.time) * 0.001);
        c.storedFrom = seconds (preRoll, c.rate);
        c.frames = c.storedFrom + seconds (0.3, c.rate);
        c.setup = [i] (ombrelo::OmbreloAudioProcessor& p) { ombrelo::applyFactoryPreset (p.parameters, i); };
        c.octaveDownSounds = row.octaveLow > 0.0f;
        all.push_back (c);
    }

    return all;
}

// Ratio in dB of the reference's energy to the energy of the difference, over frames [from, to).
inline double snrDb (const Frames& reference, const Frames& x, size_t fromFrame, size_t toFrame)
{
    double signal = 0.0, error = 0.0;
    for (size_t i = 2 * fromFrame; i < 2 * toFrame; ++i)
    {
        const double r = reference[i];
        const double e = r - static_cast<double> (x[i]);
        signal += r * r;
        error += e * e;
    }
    if (error == 0.0)
        return std::numeric_limits<double>::infinity();
    // a silent stretch of the reference counts as if at full scale, so only real errors show
    return 10.0 * std::log10 (std::max (signal, 1e-6 * static_cast<double> (toFrame - fromFrame)) / error);
}

constexpr size_t segmentFrames = 2048;

struct Comparison
{
    double overall = 0.0;
    double worstSegment = std::numeric_limits<double>::infinity();
    size_t worstSegmentIndex = 0;
};

inline Comparison compare (const Frames& reference, const Frames& x)
{
    Comparison c;
    const size_t frames = reference.size() / 2;
    c.overall = snrDb (reference, x, 0, frames);
    for (size_t s = 0; s * segmentFrames < frames; ++s)
    {
        const double v = snrDb (reference, x, s * segmentFrames, std::min (frames, (s + 1) * segmentFrames));
        if (v < c.worstSegment)
        {
            c.worstSegment = v;
            c.worstSegmentIndex = s;
        }
    }
    return c;
}
} // namespace ombrelo::test::golden
