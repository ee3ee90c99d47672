#pragma once

#include "StageSetup.h"
#include "StereoFrames.h"

#include <array>
#include <vector>

namespace ombrelo::dsp
{
// Octave-down, unshifted and octave-up voices of the wet signal, mixed by three levels.
class WetOctaveShifter
{
public:
    void prepare (const StageSetup& setup);
    void reset() noexcept;
    // Block start: plain parameter values in percent.
    void setLevels (float lowPercent, float normalPercent, float highPercent) noexcept;
    void process (float& l, float& r) noexcept;
    // The same per-sample steps over a block, in place.
    void process (float* left, float* right, int numSamples) noexcept;

    int getWindowLength() const noexcept { return windowLength; }

    // cos (2 pi t) of two values t in [0, 1], within 1e-15 of the exact value: the grain windows.
    static void cosinesOfTurns (const double* turns, double* cosines) noexcept;

private:
    // Transposed direct form II biquads in four lanes: the octave-up voice's low-pass on lanes 0
    // and 1 (left, right) and an octave-down high-pass section on lanes 2 and 3. Coefficients are
    // already divided by a0; a lane with zero coefficients passes nothing.
    struct SectionLanes
    {
        alignas (16) float b0[4]{}, b1[4]{}, b2[4]{}, a1[4]{}, a2[4]{};
        alignas (16) float s1[4]{}, s2[4]{};

        void setLanes (int first, double b0d, double b1d, double b2d, double a1d, double a2d) noexcept;
        void clear() noexcept;
        void clearLanes (int first) noexcept;
    };

    static constexpr int guard = 32; // minimum read distance behind the write position
    static constexpr int highPassSections = 4;

    void computeCoefficients() noexcept;
    static int octaveUpSettling (double internalRate) noexcept;
    static int octaveDownSettling (double internalRate) noexcept;
    void warmUpOctaveUp() noexcept;
    void warmUpOctaveDown() noexcept;
    // Runs a voice and its filters over its last samples from the frame history.
    void replayVoice (bool up, int samples) noexcept;

    // Per-sample levels of a span while they glide, and how many leading samples each shifted
    // voice sounds for.
    struct SpanValues
    {
        float high[chunkLength], normal[chunkLength], low[chunkLength], gain[chunkLength];
        int upCount = 0, downCount = 0;
    };

    // A block is processed in spans: each stage of the shifter runs over the span before the next.
    void processSpan (float* left, float* right, int count) noexcept;
    int glideLevels (SpanValues& span, int count) noexcept;
    void preFilterSpan (const float* left, const float* right, int count, float* outLeft, float* outRight) noexcept;

    void grainVoice (const float* frames, const double* phases, int count, int position, bool up, float (*voices)[4],
                     int lane) const noexcept;
    void filterSpan (float (*voices)[4], int from, int to, bool cascade) noexcept;
    void updateLevels() noexcept;
    static int preFilterSettling (float coefficient) noexcept;
    void rebuildPreFiltered() noexcept;

    double rate = 44100.0;
    int windowLength = 512;  // grain window in samples (W)
    int frameCount = 1;      // positions each frame history holds
    int spanLimit = 1;       // longest span whose frame writes stay clear of the frames its reads use
    int writePosition = 0;   // where the next frame is written
    int upSettling = 1;      // samples after which the octave-up filter has forgotten its start
    int downSettling = 1;    // the same for the octave-down high-pass
    int preSettling = 1;     // the same for the octave-up voice's pre-filter
    bool upResting = true;   // octave-up voice silent: its grains and filter wait
    bool downResting = true; // the same for the octave-down voice
    // where replaying the octave-down high-pass's settling time would take too much of a block, the
    // voice runs on at level 0 instead and never needs the warm-up
    bool downRunsAtRest = false;
    int historySinceReset = 0; // samples written since reset, up to frameCount: older frames are silence
    double phaseUp = 0.0;
    double phaseDown = 0.0;
    double phaseStepUp = 1.0 / 512.0, phaseStepDown = 0.5 / 512.0; // grain phase per sample
    float preFilterCoefficient = 0.0f;                             // one-pole step of the octave-up pre-filter
    float levelGlide = 0.0f;                                       // one-pole step of the level glides

    // the wet input as it came, and as the octave-up voice's pre-filter left it
    StereoFrames rawFrames;
    StereoFrames preFilteredFrames;
    std::array<std::array<float, 4>, 2> preFilter{};

    float normal = 1.0f, high = 0.0f, low = 0.0f;
    float normalTarget = 1.0f, highTarget = 0.0f, lowTarget = 0.0f;
    // 1/sqrt(max(total power, 1)) of the present levels, recomputed only when they move
    float levelGain = 1.0f;
    bool levelsHeld = false; // the glide has stopped short of its targets, and stays where it is

    // the low-pass beside the first high-pass section, then the other three sections
    std::array<SectionLanes, highPassSections> voiceFilters{};
};
} // namespace ombrelo::dsp
