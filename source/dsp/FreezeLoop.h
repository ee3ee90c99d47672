#pragma once

namespace ombrelo::dsp
{
// Freeze: the input is shut off and the record recirculates under its own limiter and soft
// ceiling; switching off fades the frozen output out over 30 ms before the engine forgets it all.
class FreezeLoop
{
public:
    void prepare (double internalRate, bool freezeOn) noexcept;
    void reset (bool freezeOn) noexcept;

    // Block start: a change of "freeze". Switching on again during a release cancels it.
    void handleEdge (bool freezeOn) noexcept;

    bool isFrozen() const noexcept { return active; }

    // The loop limiter on the wet pair: only while frozen; otherwise its gain recovers towards 1.
    void limit (float& l, float& r) noexcept;

    // The frozen output: soft ceiling, -11 dB, and the release fade while it runs.
    void shapeOutput (float& l, float& r) const noexcept;

    // Counts the release down by one sample; true when it has just ended (the engine then leaves
    // freeze and forgets what it recorded).
    bool advanceRelease() noexcept;

    // Soft ceiling of the frozen loop: magnitudes above 0.89 bend towards 0.98.
    static float softCeiling (float v) noexcept;

private:
    bool active = false;      // the engine is in freeze mode
    bool lastSwitch = false;  // "freeze" at the previous block start
    int releaseLength = 1;    // samples of the fade-out after switching off
    int releaseRemaining = 0; // 0: no release running
    float gain = 1.0f;        // loop limiter
    float attack = 0.0f, release = 0.0f, recovery = 0.0f;
};
} // namespace ombrelo::dsp
