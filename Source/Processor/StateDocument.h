// Canonical forms of host-state and snapshot documents: the strict state check, the tree
// normalisation shared with preset documents, and the comparable snapshot text. Free
// functions on caller-owned trees; they read the parameters' immutable ranges only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orv::state
{
// Tags and keys the state documents use.
// The parameter tree's type. A constant rather than a read of the live tree: a host may
// replace the tree's state on its own thread while the message thread works.
inline const char* const parameterTreeType = "OrvVixAmpParameters";
inline const char* const presetDocumentTag = "orvVIXPresetDocument";
inline const char* const userIrStateTag = "orvVIXUserIRState";
inline const char* const cleanSnapshotTag = "cleanSnapshot";

// Largest host state that is decoded at all; real states are a few kilobytes (plus one
// line per user impulse response).
constexpr int maxStateBytes = 4 * 1024 * 1024;

// Strict check of a state or snapshot document: every child a readable "PARAM" of a known
// parameter; the preset document and user impulse-response elements passed over.
bool isValidStateXml (const juce::XmlElement& document, juce::AudioProcessorValueTreeState& parameters,
                      juce::String* reason = nullptr);

// Removes "tunerFastModeSession", "uiLastTab" and "uiShortcutsEnabled" from the root and
// every preset document or user impulse-response child at any depth.
void stripVolatileStateKeys (juce::ValueTree& tree);

// One repaired "PARAM" per parameter (the last of repeated ids wins), defaults for the
// missing ones, children sorted by id.
void normaliseStateTree (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& processor,
                         juce::ValueTree& tree);

// The clean snapshot text in the form saved and compared; empty when it cannot be used.
juce::String makeComparableState (const juce::String& snapshotText, const juce::String& stateType);

// Sets the first "PARAM" of `parameterId` (letter case ignored) to built-in impulse
// response 1, snapped to the parameter's range.
void resetTreeCabIndex (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree,
                        const juce::String& parameterId);
} // namespace orv::state
