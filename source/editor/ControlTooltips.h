#pragma once

#include "processor/ParameterTable.h"

#include <juce_core/juce_core.h>

namespace ombrelo
{
// The tooltip of the control for a parameter. Its name, range ends, default and unit come from
// the parameter table, so a changed range shows in the tip without a second edit.
juce::String controlTooltip (Param);

// The parameter's unit as it follows a value: "%" close up, any other after a space.
juce::String unitSuffix (Param);
} // namespace ombrelo
