#pragma once

#include "editor/ArtworkLayout.h"
#include "editor/DivisionLamps.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace ombrelo
{
// The sync lamp and the column of tempo-division lamps under it: what they show, drawn over the
// artwork's holes, and what choosing a division writes. The rules of the column (which lamp a
// value lights, where it takes clicks, how dotted time pulses) are DivisionLamps'.
class DivisionLampColumn
{
public:
    // What the column shows: plain parameter values and the clock that drives the pulse.
    struct State
    {
        float sync = 0.0f, dotted = 0.0f, division = 0.0f;
        double timeSeconds = 0.0;
    };

    explicit DivisionLampColumn (juce::AudioProcessorValueTreeState&);

    // Cuts the unlit hole out of the background, to stamp over all six holes.
    void takeArtwork (const juce::Image& background);

    // The parameters as they are now, at the present time.
    State currentState() const;

    // The lit lamp and its strength in a state: full, or pulsing while dotted time is on.
    static int litIndex (const State& state) noexcept { return DivisionLamps::litIndex (state.division); }
    static float intensity (const State& state) noexcept
    {
        return DivisionLamps::intensity (state.dotted, state.timeSeconds);
    }

    // Every hole unlit, whatever the artwork shows there, and the sync lamp's socket.
    void drawHoles (juce::Graphics&, const ArtworkLayout&) const;
    // While synced: the sync lamp and the chosen division's lamp, lit.
    void drawLitLamps (juce::Graphics&, const ArtworkLayout&, const State&) const;

    // Selects a division: a click on the lit lamp while synced flips dotted time, everything else
    // clears it; sync is switched on either way. Each write is a gesture of its own.
    void setDivision (int index, bool fromClick);

    // The division the wheel goes to from the present one (not yet kept within the column).
    int divisionAfterWheel (float wheelDeltaY) const;

private:
    void writeGesture (const char* parameterID, float normalisedValue);

    juce::AudioProcessorValueTreeState& parameters;
    // Read on every frame, so looked up once.
    std::atomic<float>*syncValue = nullptr, *dottedValue = nullptr, *divisionValue = nullptr;
    juce::Image lampOffPatch;
};
} // namespace ombrelo
