// Loading, saving and deleting preset files: the steps of the preset provider that need
// no editor (the editor's provider adds the cab-selector refresh around them). Message
// thread.
#pragma once

#include "Processor/PluginProcessor.h"

namespace orvLAB::presets
{
// Reads a whole preset file: only a regular file of 1 to maxPresetFileBytes bytes; larger
// ones are refused before anything is read.
bool readPresetFile (const juce::File& file, juce::MemoryBlock& bytes);

// Each cab slot's user impulse-response choice as the cab selectors show it.
struct UserIrSlots
{
    bool useUser[2] { false, false };
    int index[2] { 1, 1 }; // 1-based, meaningful when useUser
};

// The choice as the processor holds it (for use without an editor).
UserIrSlots userIrSlotsFromProcessor (const OrvVixAmpAudioProcessor& processor);

// Reads, strictly parses and applies a preset file the way a host restore applies a state,
// keeping the processor's tab and the shortcut switch. The caller then re-selects the cab
// views, commits the id and raises the cab EQ flag. Nothing changes when it fails.
bool applyPresetFile (OrvVixAmpAudioProcessor& processor, const juce::File& file, juce::String* reason = nullptr);

// applyPresetFile, then the commit of `presetId` and the cab EQ flag: the whole load when
// no editor shows the cab slots.
bool loadPresetFile (OrvVixAmpAudioProcessor& processor, const juce::File& file, const juce::String& presetId,
                     juce::String* reason = nullptr);

// Saves the processor's state as the preset `id` under `root`: only inside root/"User",
// never over an existing file unless `overwrite`, written through a temporary file and
// renamed over the target (so a failed write never truncates an existing preset), then
// committed as the current preset.
bool savePreset (OrvVixAmpAudioProcessor& processor, const juce::File& root, const juce::String& id, bool overwrite,
                 const UserIrSlots& slots);

// Deletes the user preset `id`; shipped presets, folders, missing files and anything
// outside root/"User" are refused.
bool deletePreset (const juce::File& root, const juce::String& id);

// The preset state tree a save hands to buildPresetDocument: the processor's tree without
// the editor keys, with the user impulse-response state of `slots` and the bank.
juce::ValueTree makePresetSaveTree (OrvVixAmpAudioProcessor& processor, const UserIrSlots& slots);

// UTF-8 text as preset files on disk have it: line feeds only.
juce::String withLineFeedsOnly (const juce::String& text);

// Removes every child whose "id" property equals `id` exactly, whatever its type.
void removeChildrenWithId (juce::ValueTree& tree, const juce::String& id);
} // namespace orvLAB::presets
