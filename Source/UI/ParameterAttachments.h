// The only way controls are bound to parameters: each factory makes JUCE's attachment and
// tags the control for AAX automation, so no bound control misses its tag. Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

SliderAttachment* makeSliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                        juce::Slider& slider);
std::unique_ptr<SliderAttachment> makeSliderAttachmentUnique (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& parameterID, juce::Slider& slider);
ButtonAttachment* makeButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                        juce::Button& button);
std::unique_ptr<ButtonAttachment> makeButtonAttachmentUnique (juce::AudioProcessorValueTreeState& state,
                                                              const juce::String& parameterID, juce::Button& button);
