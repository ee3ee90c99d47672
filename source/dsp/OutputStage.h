#pragma once

#include "LinearSmoother.h"
#include "PeakLimiter.h"
#include "StageSetup.h"

#include <limits>

namespace ombrelo::dsp
{
// Equal-power dry/wet mix, output gain, and the -1 dBFS limiter that acts while feedback is
// above 90 %.
class OutputStage
{
public:
    // Runs at the host's rate.
    void prepare (const StageSetup& setup) noexcept;
    // The limiter back to rest and the ramps at their targets.
    void reset() noexcept;
    // The ramps jump to these values: a start that should not glide from earlier ones.
    void snapTo (float mix, float outputGain) noexcept;
    void setTargets (float mix, float outputGain, bool limiterOn) noexcept;
    void process (float dryL, float dryR, float wetL, float wetR, float& outL, float& outR) noexcept;
    // The same over n samples.
    void process (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL, float* outR,
                  int n) noexcept;

    static float gainForDecibels (float dB) noexcept;

private:
    double hostRate = 44100.0;
    LinearSmoother mixSmoother, outputSmoother;
    PeakLimiter limiter;
    float lastMix = std::numeric_limits<float>::quiet_NaN(), dryGain = 0.0f, wetGain = 0.0f;
    bool limiting = false;
};
} // namespace ombrelo::dsp
