#pragma once

#include "FadeSwell.h"
#include "FrameBeatClock.h"
#include "HoldCrossfade.h"
#include "HostBeatFollower.h"
#include "LinearSmoother.h"
#include "OutputStage.h"
#include "ReverseDelayEngine.h"
#include "TapeAge.h"
#include "TempoSync.h"
#include "WetOctaveShifter.h"

#include <array>
#include <cstddef>

namespace ombrelo::dsp
{
// The fade times the chain takes, in ms (the "fade" knob's own range).
constexpr float minFadeMs = 2.0f, maxFadeMs = 250.0f;

// Plain parameter values exactly as the plug-in's parameters hold them (units, 0/1 toggles, choice
// index as a float); the chain applies the thresholds and clamps itself.
struct ChainSettings
{
    float time, feedback, fade, age, spread, mix, freeze, sync, division, dotted, octaveLow, octaveNormal, octaveHigh,
        ageMotion, output;
};

// The whole signal path of one stereo instance, from the host's samples to the output: the
// controls' glides, the beat clock and tempo sync, the engine, the octave layer, tape, the fade
// swell and the output stage. Settings and position are read once per process call. The caller
// chooses the floating-point mode: the plug-in flushes denormals to zero around process; without
// that, a dying tail runs on through denormals (below 1e-33) and its last bits differ.
class ProcessingChain
{
public:
    // hostSampleRate as a host gives it (not a number, below 8 kHz or absurdly high: the internal
    // rate falls back or is capped); position: what the play head reports at prepare time (only
    // its tempo is used, for a synced time to start from).
    void prepare (double hostSampleRate, int maximumBlockSize, const ChainSettings&, const HostPosition&);
    // In place on two channels; numSamples may exceed maximumBlockSize.
    void process (const ChainSettings&, const HostPosition&, float* left, float* right, int numSamples) noexcept;

    // The rate the engine and the stages after it run at.
    double getInternalRate() const noexcept { return internalRate; }

private:
    // The engine controls that glide from block to block, each in the engine's own unit.
    enum EngineControl : size_t
    {
        delayTime,
        feedbackAmount,
        fadeTime,
        ageAmount,
        spreadAmount,
        numEngineControls
    };
    using EngineTargets = std::array<float, numEngineControls>;

    // The reported position with its beat worked out from the sample position where the host sent
    // none.
    HostPosition withBeat (HostPosition position) noexcept;
    static EngineTargets engineTargets (const ChainSettings&, float timeMs) noexcept;
    void snapEngineSmoothers (const ChainSettings&, float timeMs) noexcept;
    void transportStartReset (const ChainSettings&, float timeMs) noexcept;
    // Dry input (sanitised) into dry and the engine's wet pair into wet, for one chunk.
    void renderWet (const float* inL, const float* inR, int count) noexcept;
    EngineControls nextEngineControls() noexcept;
    // The glides of delay time, feedback, fade time and age over a chunk into perSample, four
    // lanes at once, as nextEngineControls gives them sample by sample.
    void fillFourRamps (EngineControls* perSample, int count) noexcept;

    double internalRate = 8000.0, hostRate = 8000.0;
    int maximumBlock = 0;

    std::array<LinearSmoother, numEngineControls> smoothers;
    FrameBeatClock frameClock;
    HostBeatFollower beatFollower;
    TempoSync tempoSync;
    ReverseDelayEngine engine;
    WetOctaveShifter octaveLayer;
    TapeAge tapeAge;
    FadeSwell fadeSwell;
    OutputStage outputStage;

    // A transport start empties the engine; the wet it was playing (as it entered the output
    // stage) is held and crossfaded into the new wet over 4 ms.
    HoldCrossfade startHold;
    float lastWet[2]{};

    // A block is processed in chunks: the engine into wet in one call (while controls glide, with
    // each sample's own controls), then each later stage over the chunk.
    static constexpr int blockChunkLength = 256;
    float dry[2][blockChunkLength]{}, wet[2][blockChunkLength]{};
};
} // namespace ombrelo::dsp
