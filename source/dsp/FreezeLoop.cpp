/*
 * Sets the limiter's glides from the sample rate and turns changes of the freeze switch into the
 * state the per-sample methods read.
 */
#include "FreezeLoop.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void FreezeLoop::prepare (const StageSetup& setup) noexcept
{
    const double rate = setup.sampleRate;
    const float attack = decayFactor (0.0005, rate), release = decayFactor (0.12, rate);
    glides = {attack, 1.0f - attack, release, 1.0f - release};
    recovery = 1.0f - release;
    // 1440 samples at 48 kHz; at least 1, because releaseFade divides by it.
    releaseLength = std::max (1, roundHalfAway (0.03 * rate));
    reset (false);
}

void FreezeLoop::reset (bool freezeOn) noexcept
{
    active = lastSwitch = freezeOn;
    releaseRemaining = 0;
    gain = 1.0f;
}

void FreezeLoop::handleEdge (bool freezeOn) noexcept
{
    if (freezeOn == lastSwitch)
        return;

    lastSwitch = freezeOn;
    if (freezeOn)
    {
        active = true;
        releaseRemaining = 0;
    }
    else if (active)
    {
        // active stays set, so the loop keeps sounding under the fade until advanceRelease has
        // counted this down to 0.
        releaseRemaining = releaseLength;
    }
}

} // namespace ombrelo::dsp
