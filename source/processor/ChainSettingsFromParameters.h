#pragma once

#include "ParameterIds.h"
#include "dsp/ProcessingChain.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace ombrelo
{
// The chain holds the fade to the knob's range and looks up a note length for every division.
static_assert (descriptorOf (Param::fade).minimum == dsp::minFadeMs &&
                   descriptorOf (Param::fade).maximum == dsp::maxFadeMs,
               "the chain's fade range is the fade parameter's");
static_assert (std::size (divisionNames) == std::size (dsp::noteLengths), "every division needs its note length");

// The plain values of the parameter table, indexed by Param, as the chain takes them; the legacy
// parameters are not read.
inline dsp::ChainSettings chainSettingsFrom (const std::array<float, numParameters>& plain) noexcept
{
    const auto at = [&plain] (Param p) { return plain[static_cast<std::size_t> (p)]; };

    dsp::ChainSettings s;
    s.time = at (Param::time);
    s.feedback = at (Param::feedback);
    s.fade = at (Param::fade);
    s.age = at (Param::age);
    s.spread = at (Param::spread);
    s.mix = at (Param::mix);
    s.freeze = at (Param::freeze);
    s.sync = at (Param::sync);
    s.division = at (Param::division);
    s.dotted = at (Param::dotted);
    s.octaveLow = at (Param::octaveLow);
    s.octaveNormal = at (Param::octaveNormal);
    s.octaveHigh = at (Param::octaveHigh);
    s.ageMotion = at (Param::ageMotion);
    s.output = at (Param::output);
    return s;
}
} // namespace ombrelo
