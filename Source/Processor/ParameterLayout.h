// The 102 parameters: their groups, ranges, defaults and value texts. The IDs, ranges and
// defaults are a contract with saved states, presets and host automation.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orv::params
{
// Number of parameters the layout defines.
constexpr int numParameters = 102;

// Builds the layout for a built-in cab catalogue of the given size (the cab indices run
// 1..max(1, size)). The processor passes the real catalogue's size.
juce::AudioProcessorValueTreeState::ParameterLayout createLayoutForCatalogueSize (int catalogueSize);

// IDs in layout order (1..102).
const juce::StringArray& allParameterIds();
} // namespace orv::params
