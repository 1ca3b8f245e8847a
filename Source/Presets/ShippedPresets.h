// Installation of the shipped presets into the preset root: stray copies moved into their
// bank, the bank files kept identical to the embedded ones, files an earlier version
// shipped removed, and the marker file that records what was installed. Message thread.
#pragma once

#include "Presets/AtomicFiles.h"

#include <vector>

namespace orvLAB::presets
{
// The embedded-resource table the installer reads; the real one is the compiled-in
// binary data, tests supply their own.
class ResourceTable
{
public:
    virtual ~ResourceTable() = default;
    virtual int getNumResources() const = 0;
    virtual const char* getResourceName (int index) const = 0;
    virtual const char* getOriginalFileName (const char* resourceName) const = 0;
    virtual const char* getData (const char* resourceName, int& sizeInBytes) const = 0;
};

const ResourceTable& embeddedResourceTable();

struct EmbeddedPreset
{
    juce::String resourceName;
    juce::String sourceFileName; // e.g. "Default.orv"
    const char* data = nullptr;
    int size = 0;
};

struct ShippedPreset
{
    juce::String sourcePath; // source file name trimmed, "\" turned into "/"
    juce::String fileName;   // last path component, with extension
    juce::String bank;       // "Factory" or "Tavrenne"
};

struct ShippedFile
{
    juce::String resourceName;
    juce::String relativePath; // bank + "/" + file name
};

struct ShippedInstallResult
{
    int missing = 0;
    int failed = 0;
    int deleteFailed = 0;
    bool markerWritten = false;
};

inline const char* const shippedMarkerFileName = ".orvLAB-shipped-presets-v1.txt";

// The eleven file names of the artist bank "Tavrenne".
const juce::StringArray& artistBankFileNames();

std::vector<EmbeddedPreset> buildFactoryPresetList (const juce::String& extension,
                                                    const ResourceTable& table = embeddedResourceTable());
bool xmlRootTagMatches (const void* data, int sizeInBytes, const juce::String& tag);
std::vector<ShippedPreset> buildShippedPresetList (const juce::String& rootTag,
                                                   const ResourceTable& table = embeddedResourceTable());

void installShippedPresets (const juce::File& root, const juce::String& rootTag,
                            const std::vector<ShippedPreset>& list,
                            const ResourceTable& table = embeddedResourceTable());

// Moves copies of shipped presets found directly in the root or in folders other than
// their bank and "User" into their bank (or deletes them when the bank has the file) —
// only copies whose bytes equal the embedded preset: anything else is the user's.
void relocateStrayShippedPresets (const juce::File& root, const std::vector<ShippedPreset>& list,
                                  const std::vector<EmbeddedPreset>& embedded);
bool relocatePresetFile (const juce::File& source, const juce::File& target);

ShippedInstallResult syncShippedPresetFiles (const juce::File& root, const std::vector<ShippedFile>& files,
                                             const ResourceTable& table = embeddedResourceTable());

juce::String normaliseShippedPath (const juce::String& text);
juce::String bankNameFromPath (const juce::String& text);
bool ensureFolder (const juce::File& folder);
bool comparePresetEntries (const ShippedPreset& a, const ShippedPreset& b);

// True when the last installation run did not end cleanly (the preset popup warns).
bool lastShippedInstallFailed();
} // namespace orvLAB::presets
