#pragma once

// Stand-in until the shared mapping is in source/processor (see ProcessingChain.h beside it).

#include "ParameterIds.h"
#include "ProcessingChain.h"

#include <array>

namespace ombrelo
{
inline dsp::ChainSettings chainSettingsFrom (const std::array<float, numParameters>& plain) noexcept
{
    const auto v = [&plain] (Param p) { return plain[static_cast<size_t> (p)]; };
    return {v (Param::time),       v (Param::feedback),  v (Param::fade),      v (Param::age),
            v (Param::spread),     v (Param::mix),       v (Param::freeze),    v (Param::sync),
            v (Param::division),   v (Param::dotted),    v (Param::octaveLow), v (Param::octaveNormal),
            v (Param::octaveHigh), v (Param::ageMotion), v (Param::output)};
}
} // namespace ombrelo
