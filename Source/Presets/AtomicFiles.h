// Whole-file writes that never leave a half-written file: the data goes to a hidden
// temporary beside the target and is renamed over it (or, when the caller must not replace
// anything, into a free name only). Every step can be made to fail from a test, since the
// tests run as root and cannot make a folder unwritable. Message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvLAB::presets
{
enum class FileStep
{
    createFolder,
    openTemporary,
    writeData,
    flushData,
    renameIntoPlace,
    removeFile
};

// Tests: a hook that returns true makes that step fail for that file; empty removes it.
void setFileFaultHook (std::function<bool (FileStep, const juce::File&)> hook);
bool fileStepFails (FileStep step, const juce::File& file);

enum class Replace
{
    existing, // rename over whatever regular file or link has the name
    never     // fail when the name is taken, also by a file that appeared a moment ago
};

// Writes through a hidden temporary file beside the target (its name never ends in the
// target's extension, so an interrupted write is never listed as a preset).
bool writeFileAtomically (const juce::File& target, const void* data, size_t size, Replace replace = Replace::existing);
// writeFileAtomically into a folder it creates when missing, then the target must exist
// with exactly `size` bytes.
bool writeFileVerified (const juce::File& target, const void* data, size_t size);
bool fileContentEquals (const juce::File& file, const void* data, size_t size);

// Creates the folder (with its parents); false on error or a fault.
bool createFolder (const juce::File& folder);
// Deletes a file, or a link itself (never what it points to); false on error or a fault.
bool removeFileEntry (const juce::File& file);
} // namespace orvLAB::presets
