// The preset folder turned into the controller's three lists: presets by bank folder, the
// folder-less ones, and every listed preset in stepping order (Factory first with
// "Factory/Default" pinned, the other banks by name, User last). Message thread; reads
// the file system synchronously.
#pragma once

#include "Presets/PresetNames.h"

#include <functional>
#include <map>

namespace orvLAB::presets
{
struct PresetLists
{
    std::map<juce::String, std::vector<PresetEntry>> folderEntries;
    std::vector<PresetEntry> rootEntries;
    std::vector<PresetEntry> orderedEntries; // never empty after a scan
};

inline const char* const defaultPresetId = "Factory/Default";

// The stand-in listed when nothing is: "Factory/Default", whether or not its file exists.
PresetEntry placeholderPresetEntry();

// Scans the root (two levels, as listPresetIds does) into the lists. `currentId` is kept
// when an entry has the same id ignoring case, else it becomes the first entry's id.
PresetLists scanPresetLists (const juce::File& root, const juce::String& extension, const juce::String& separator,
                             const std::function<bool (const juce::String&)>& isFactory, juce::String& currentId);

// Natural order of two bank folder names, ignoring case.
bool bankNameOrder (const juce::String& a, const juce::String& b);
// Natural order, ignoring case; digit runs compare by value ("Lead 2" before "Lead 10").
bool naturalLess (const juce::String& a, const juce::String& b);
} // namespace orvLAB::presets
