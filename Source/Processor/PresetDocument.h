// Routines shared by the preset document build and parse (the processor's
// buildPresetDocument and parsePresetDocument) and by the state normalisation. Message
// thread or the thread restoring a state; they work on trees no other thread sees.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reorders the direct children: those with an "id" first, stably sorted by JUCE's natural
// comparison ignoring case, then the others in their previous order. Children are moved,
// never removed, so the live parameter tree can be sorted in place.
void sortParamChildrenById (juce::ValueTree& tree);

// The "value" text of a preset "PARAM": snapped into the range, at most four decimals
// (fewer for coarser steps), rounded half away from zero, no trailing zeros, never "-0".
juce::String formatPresetParamValue (const juce::RangedAudioParameter& parameter, float value);

// Canonical preset form: the normalised tree with one "orvVIXUserIRState" as last child
// (the tree's own last one, or the default form).
void preparePresetTree (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& processor,
                        juce::ValueTree& tree);

// "Tavrenne" for the artist bank's file names (letter case ignored), "Factory" otherwise.
juce::String shippedPresetBankForFileName (const juce::String& fileName);

// Preset files are small; anything larger is refused before it is read.
constexpr juce::int64 maxPresetFileBytes = 1048576;
