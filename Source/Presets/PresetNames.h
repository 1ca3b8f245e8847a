// Turning between typed names, file names, preset ids and the names the user sees.
// Pure functions; message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvLAB::presets
{
// One listed preset.
struct PresetEntry
{
    juce::String id;   // "Factory/Default"
    juce::String name; // the part after the last "/" (the whole id without one)
    bool isFactory = false;
};

// Longest cleaned name, in characters and in UTF-8 bytes (the bytes leave room for the
// extension and a hidden temporary file's prefix and suffix within Linux's 255-byte names).
constexpr int maxPresetNameCharacters = 64;
constexpr int maxPresetNameBytes = 200;

// A name typed in the "Save Preset" prompt made safe as a file name, or an empty string
// when it is refused (empty, dots only, a reserved device name, or one with "..", which
// preset ids refuse).
juce::String sanitisePresetName (const juce::String& typed);

// Folder names seen directly in the root, and entries read per folder, at most.
constexpr int maxListedFolders = 1000;
constexpr int maxEntriesPerFolder = 10000;

// Appends "folder/name" for every file with the extension (any case) in each folder directly
// inside the root; nothing from the root itself or from deeper folders (so a link loop is
// never followed).
void listPresetIds (const juce::File& root, const juce::String& extension, juce::StringArray& out);

// "Factory/Default" -> "Factory", "Default": the folder before the first separator, the name
// after the last; false unless both are non-empty.
bool splitPresetId (const juce::String& id, const juce::String& separator, juce::String& folder, juce::String& name);

// The folder of the id, or "User" when it has none.
juce::String folderLabelFor (const juce::String& id, const juce::String& separator);

// The id's name, prefixed "Folder • " when two listed presets carry that name (any case).
juce::String displayNameFor (const juce::String& id, const std::vector<PresetEntry>& entries,
                             const juce::String& separator);

// " • " in UTF-8: between a folder and a name that needs it.
juce::String folderNameSeparator();
} // namespace orvLAB::presets
