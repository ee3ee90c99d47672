#pragma once

#include "AgeColoration.h"
#include "FadeSwell.h"
#include "FreezeLoop.h"
#include "OutputStage.h"
#include "ReverseDelayEngine.h"
#include "StereoSpread.h"
#include "TapeAge.h"
#include "WetOctaveShifter.h"

namespace ombrelo::test
{
// Every stage prepared the one way the tests need: at a rate, for a longest block, and with the
// values some stages start from. The stage tests go through these, so a change in how stages are
// prepared is followed here alone.
inline void prepareStage (dsp::TapeAge& stage, double rate, int block)
{
    stage.prepare ({rate, block});
}

inline void prepareStage (dsp::WetOctaveShifter& stage, double rate, int block)
{
    stage.prepare ({rate, block});
}

inline void prepareStage (dsp::AgeColoration& stage, double rate, int block)
{
    stage.prepare ({rate, block});
}

inline void prepareStage (dsp::StereoSpread& stage, double rate, int block)
{
    stage.prepare ({rate, block});
}

inline void prepareStage (dsp::FadeSwell& stage, double rate, int block, float fadeMs)
{
    stage.prepare ({rate, block});
    stage.setFade (fadeMs);
    stage.reset();
}

inline void prepareStage (dsp::FreezeLoop& stage, double rate, int block, bool freezeOn)
{
    stage.prepare ({rate, block});
    stage.reset (freezeOn);
}

inline void prepareStage (dsp::OutputStage& stage, double rate, int block, float mix, float outputGain)
{
    stage.prepare ({rate, block});
    stage.snapTo (mix, outputGain);
}

inline void prepareStage (dsp::ReverseDelayEngine& engine, double rate, int block, bool freezeOn)
{
    engine.prepare ({rate, block});
    engine.reset (freezeOn);
}
} // namespace ombrelo::test
