#pragma once

#include <array>
#include <vector>

namespace ombrelo::dsp
{
// Octave-down, unshifted and octave-up voices of the wet signal, mixed by three levels.
class WetOctaveShifter
{
public:
    void prepare (double internalRate, int maximumBlockSize);
    void reset() noexcept;
    // Block start: plain parameter values in percent.
    void setLevels (float lowPercent, float normalPercent, float highPercent) noexcept;
    void process (float& l, float& r) noexcept;
    // The same per-sample steps over a block, in place.
    void process (float* left, float* right, int numSamples) noexcept;

    float renderPitch (const std::array<std::vector<float>, 2>& buffers, int channel, double phase,
                       bool up) const noexcept;

    int getWindowLength() const noexcept { return W; }

    // cos (2 pi t) of two values t in [0, 1], within 1e-15 of the exact value: the grain windows.
    static void cosinesOfTurns (const double* turns, double* cosines) noexcept;

private:
    // Transposed direct form II biquad, coefficients already divided by a0.
    struct Section
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        void clear() noexcept { s1 = s2 = 0.0f; }
    };

    static constexpr int guard = 32; // minimum read distance behind the write position
    static constexpr int highPassSections = 4;

    // Phases and Hann weights of the two grains of one voice at one sample.
    struct Grains
    {
        double phase = 0.0, q = 0.5;
        float w1 = 0.0f, w2 = 1.0f;

        static Grains at (double phase) noexcept;
    };

    // Where a grain reads: the four neighbours and the fraction, shared by both channels.
    struct Tap
    {
        int before, at, after, afterNext;
        float fraction;
    };

    void computeCoefficients() noexcept;
    Tap tapAt (double distance) const noexcept;
    double grainDistance (double phase, bool up) const noexcept;
    float renderGrains (const std::vector<float>& buffer, const Grains& g, bool up) const noexcept;
    void processSample (float& l, float& r) noexcept;
    void updateLevels() noexcept;

    double rate = 44100.0;
    int W = 512;
    int Nb = 1;
    int wi = 0;
    double phaseUp = 0.0;
    double phaseDown = 0.0;
    float cp = 0.0f;
    float cl = 0.0f;

    std::array<std::vector<float>, 2> rawBuffer;
    std::array<std::vector<float>, 2> preFilteredBuffer;
    std::array<std::array<float, 4>, 2> preFilter{};

    float normal = 1.0f, high = 0.0f, low = 0.0f;
    float normalTarget = 1.0f, highTarget = 0.0f, lowTarget = 0.0f;
    // 1/sqrt(max(total power, 1)) of the present levels, recomputed only when they move
    float levelGain = 1.0f;

    std::array<Section, 2> lowPass{};
    std::array<std::array<Section, highPassSections>, 2> highPass{};
};
} // namespace ombrelo::dsp
