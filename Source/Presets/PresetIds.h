// Preset identifiers ("Factory/Default", "User/My Tone") and their files under the preset
// root. Pure functions of their arguments; message thread.
#pragma once

#include <juce_core/juce_core.h>

namespace orvLAB::presets
{
inline const char* const presetFileExtension = ".orv";

// Trimmed, "\" turned into "/", a trailing ".orv" (any case) cut, "//" collapsed.
juce::String normalisePresetId (const juce::String& id);

// The file of a preset under `root`, or an empty File when the id is refused: empty, with
// a leading or trailing "/", "..", or ":" (drive letters), or resolving outside the root.
// An id without "/" is a preset of the "User" bank. An empty root refuses every id: a
// preset path is never resolved against the working directory or the file-system root.
juce::File presetFileForId (const juce::File& root, const juce::String& id);

// Every id in a bank folder other than "User" (any letter case) is a read-only shipped
// preset; an id without "/" is not.
bool isFactoryPreset (const juce::String& id);

// True for a file somewhere below root/"User" (the folder itself does not count).
bool isInsideUserFolder (const juce::File& root, const juce::File& file);
} // namespace orvLAB::presets
