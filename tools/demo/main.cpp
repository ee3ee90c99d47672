// ombrelo-demo-phrase: writes the short demo phrase the quick start renders through the effect.
// Deterministic: a plucked arpeggio over a soft kick and hat pattern, 4 bars at 100 BPM, 44.1 kHz.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
// Mixes three synthesised voices additively into one stereo buffer, which main then writes as a
// 24-bit WAV file. Each voice function turns a start time in seconds into a sample index, adds its
// samples to what is already there and stops at the end of the buffer, so the buffer has to be
// cleared before the first call. The hats also share one noise state passed by reference, so their
// sound depends on the order in which they are added.
constexpr double rate = 44100.0;
constexpr double bpm = 100.0;
constexpr double pi = 3.14159265358979323846;

// Pan runs from -1 to 1 and is linear: at 0.3 the left channel gets 0.7 of the sample and the
// right 1.3, and at 0 both get it unchanged.
void addPluck (juce::AudioBuffer<float>& out, double startSeconds, double frequency, float gain, float pan)
{
    const auto start = static_cast<int> (startSeconds * rate);
    const auto length = static_cast<int> (1.2 * rate);
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        // The second factor ramps up over the first 2.5 ms (1/400 s) to soften the onset. By the
        // cut at 1.2 s the decay has fallen to about 0.008, so the note ends without an audible
        // step.
        const double env = std::exp (-4.0 * t) * std::min (1.0, t * 400.0);
        const double tone = std::sin (2.0 * pi * frequency * t) +
                            0.35 * std::sin (4.0 * pi * frequency * t) * std::exp (-9.0 * t) +
                            0.12 * std::sin (6.0 * pi * frequency * t) * std::exp (-14.0 * t);
        const auto s = static_cast<float> (tone * env) * gain;
        out.addSample (0, start + i, s * (1.0f - pan));
        out.addSample (1, start + i, s * (1.0f + pan));
    }
}

void addKick (juce::AudioBuffer<float>& out, double startSeconds)
{
    const auto start = static_cast<int> (startSeconds * rate);
    double phase = 0.0;
    for (int i = 0; i < static_cast<int> (0.35 * rate) && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        // The pitch falls from 155 Hz towards 45 Hz, so the phase is summed sample by sample;
        // multiplying the current frequency by t would give a different sweep.
        phase += 2.0 * pi * (45.0 + 110.0 * std::exp (-30.0 * t)) / rate;
        const auto s = static_cast<float> (std::sin (phase) * std::exp (-9.0 * t) * 0.55);
        out.addSample (0, start + i, s);
        out.addSample (1, start + i, s);
    }
}

void addHat (juce::AudioBuffer<float>& out, double startSeconds, juce::uint32& noise)
{
    const auto start = static_cast<int> (startSeconds * rate);
    float previous = 0.0f;
    for (int i = 0; i < static_cast<int> (0.06 * rate) && start + i < out.getNumSamples(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, 0 to 16777215, since the low bits of such a generator
        // repeat quickly. The division maps them to 0 to 2, and the subtraction to -1 to 1.
        const float white = static_cast<float> (noise >> 8) / 8388607.5f - 1.0f;
        const float high = white - previous; // crude high-pass keeps it bright
        previous = white;
        const auto s = high * 0.07f * static_cast<float> (std::exp (-70.0 * i / rate));
        out.addSample (0, start + i, s * 0.8f);
        out.addSample (1, start + i, s * 1.2f);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: ombrelo-demo-phrase OUTPUT.wav\n");
        return 2;
    }

    const double beat = 60.0 / bpm;
    const int bars = 4;
    // 16 beats of 0.6 s plus a tail make about 11.1 s. The last pluck starts at 9.3 s and lasts
    // 1.2 s, so it fits whole.
    juce::AudioBuffer<float> phrase (2, static_cast<int> ((bars * 4 * beat + 1.5) * rate));
    phrase.clear();

    // A minor, F major, C major, G major: one arpeggiated chord per bar
    const double chords[4][4] = {{220.0, 261.63, 329.63, 440.0},
                                 {174.61, 220.0, 261.63, 349.23},
                                 {196.0, 261.63, 329.63, 392.0},
                                 {196.0, 246.94, 293.66, 392.0}};
    juce::uint32 noise = 0x1234567u;

    for (int bar = 0; bar < bars; ++bar)
        for (int step = 0; step < 8; ++step)
        {
            const double t = (bar * 4 + step * 0.5) * beat;
            // The second half of each bar repeats the chord an octave up: step 5 of the first bar
            // plays 261.63 * 2 = 523.26 Hz.
            const double f = chords[bar][step % 4] * (step >= 4 ? 2.0 : 1.0);
            addPluck (phrase, t, f, 0.22f, step % 2 == 0 ? -0.3f : 0.3f);
            if (step % 4 == 0)
                addKick (phrase, t);
            // The offset is 0.15 s, half of the 0.3 s step, which puts each hat midway between two
            // plucks.
            addHat (phrase, t + 0.5 * beat * 0.5, noise);
        }

    juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // A JUCE file stream appends to an existing file, so an old one has to go first or the new
    // audio would land behind it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer (phrase, 0, phrase.getNumSamples()))
    {
        std::fprintf (stderr, "ombrelo-demo-phrase: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
