// The text of a preset document as the processor's preset writer lays it out (JUCE's XML
// text format, LF line ends). Message thread (it reads the processor's parameters).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace presetgen
{
// A parameter value as a preset file writes it: snapped into the range and onto its grid,
// with as many decimals as the grid has (4 for a continuous range), no trailing zeros.
juce::String formatValue (const juce::RangedAudioParameter& parameter, float value);

// The document for a state tree whose "PARAM" children hold plain values: the root with
// "presetSchemaVersion" and "productVersion", every parameter sorted by id (natural order,
// letter case ignored) and the default user impulse-response state.
juce::String buildDocument (juce::AudioProcessor& processor, const juce::ValueTree& state);
} // namespace presetgen
