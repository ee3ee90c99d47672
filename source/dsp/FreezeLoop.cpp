/*
 * Sets the freeze limiter's rates and turns changes of the freeze switch into an immediate start
 * or a timed release, which the header's per-sample methods carry out.
 */
#include "FreezeLoop.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void FreezeLoop::prepare (double internalRate, bool freezeOn) noexcept
{
    attack = decayFactor (0.0005, internalRate);
    release = decayFactor (0.12, internalRate);
    recovery = 1.0f - release;
    releaseLength = std::max (1, roundHalfAway (0.03 * internalRate));
    reset (freezeOn);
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
        // active stays true here, so the loop keeps sounding until advanceRelease has counted this
        // down to 0.
        releaseRemaining = releaseLength;
    }
}

} // namespace ombrelo::dsp
