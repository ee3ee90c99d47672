/*
 * Single definitions of the identifiers that UserPresetLibrary::load strips from a preset.
 */
#include "SelectedPreset.h"

namespace ombrelo
{
const juce::Identifier selectedPresetKindProperty{"ombreloSelectedPresetKind"};
const juce::Identifier selectedPresetNameProperty{"ombreloSelectedPresetName"};
} // namespace ombrelo
