#pragma once

#include "StageSetup.h"

#include <cstdint>
#include <iterator>
#include <optional>

namespace ombrelo::dsp
{
// What the host's play head said at a block start (empty optionals: not reported).
struct HostPosition
{
    bool available = false; // a play head exists and returned a position
    bool playing = false;
    std::optional<double> bpm;
    std::optional<double> ppq;
    std::optional<std::int64_t> frame; // the host's sample position, where it sends one
};

// The note values "division" chooses from, in quarter notes, shortest first.
constexpr double noteLengths[] = {0.125, 0.25, 0.5, 1.0, 2.0, 4.0};
constexpr int numDivisions = static_cast<int> (std::size (noteLengths));
constexpr double dottedFactors[2] = {1.0, 1.5};

// The delay times the engine takes, free or synced, in ms.
constexpr float minDelayMs = 18.0f, maxDelayMs = 18000.0f;

// Synced delay time in ms for a reported tempo (empty: no tempo) and the division/dotted values.
float getSyncedTimeMs (const std::optional<double>& reportedBpm, float division, float dotted) noexcept;

// The note value in quarter notes chosen by "division" and "dotted".
double noteLengthFor (float division, float dotted) noexcept;

// Where the block starts on the beat grid and how fast the beat moves.
struct BlockBeat
{
    double beat = 0.0;           // quarter notes at the first sample
    double beatsPerSample = 0.0; // at the internal rate
    bool moved = false;          // rolling, the host's beat did not follow on from the block before
};

// Beat clock and transport detection.
class TempoSync
{
public:
    // The engine's internal rate; the host rate follows with setHostRate.
    void prepare (const StageSetup& setup) noexcept;
    // The rate the host's blocks run at, which moves the clock on; one that is not a usable rate
    // falls back to the internal rate.
    void setHostRate (double hostSampleRate) noexcept;

    // First half of the block-start step: returns true when the transport has just started
    // (the caller then runs the full transport-start reset before calling advanceBlock).
    bool readTransport (const HostPosition& position) noexcept;

    // Second half: the block's beat and tempo; the beat clock moves on by a block of n samples.
    BlockBeat advanceBlock (int n) noexcept;

    double getBeatClock() const noexcept { return beatClock; }

    // The tempo the host reported with its last position (empty until it reported one). Some
    // plug-in wrappers deliver a position only on the cycles where it changed; a block without a
    // position then keeps this tempo and the transport state instead of falling back to 120 BPM
    // and seeing a fresh transport start on the next cycle.
    const std::optional<double>& getLastReportedBpm() const noexcept { return lastReportedBpm; }

private:
    static double tempoFor (const std::optional<double>& bpm) noexcept;

    double rate = 44100.0, hostRate = 44100.0;
    double beatClock = 0.0;
    bool transportPlaying = false;
    double blockTempo = 120.0, blockBeat = 0.0;
    bool blockMoved = false;
    std::optional<double> lastReportedBpm;
};
} // namespace ombrelo::dsp
