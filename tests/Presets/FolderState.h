// What a folder holds, entry by entry, so that a test can compare it before and after a flow:
// every file, folder and link below it (hidden ones, such as a temporary file, included),
// a file with its size and a 64-bit hash of its bytes, a link with what it points to (never followed).
#pragma once

#include "Presets/ShippedPresets.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace presettest
{
inline juce::uint64 hashOfBytes (const juce::MemoryBlock& bytes)
{
    juce::uint64 h = 14695981039346656037ull; // FNV-1a
    for (size_t i = 0; i < bytes.getSize(); ++i)
        h = (h ^ (juce::uint8) bytes[i]) * 1099511628211ull;
    return h;
}

inline juce::String describeEntry (const juce::File& entry)
{
    if (entry.isSymbolicLink())
        return "link " + entry.getNativeLinkedTarget();
    if (entry.isDirectory())
        return "<dir>";
    juce::MemoryBlock bytes;
    entry.loadFileAsData (bytes);
    return juce::String ((juce::int64) bytes.getSize()) + " " + juce::String::toHexString ((juce::int64) hashOfBytes (bytes));
}

inline juce::StringArray folderState (const juce::File& folder)
{
    juce::StringArray out;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                        juce::File::FollowSymlinks::no))
        out.add (e.getFile().getRelativePathFrom (folder) + " " + describeEntry (e.getFile()));
    out.sort (false);
    return out;
}

// The state with the entry at `path` (relative, as listed) left out.
inline juce::StringArray withoutEntry (juce::StringArray state, const juce::String& path)
{
    for (int i = state.size(); --i >= 0;)
        if (state[i].startsWith (path + " "))
            state.remove (i);
    return state;
}
// Every shipped preset lies in its bank ("Tavrenne" for the artist's files, else "Factory")
// with exactly the embedded bytes: no flow touches what was installed.
inline ::testing::AssertionResult shippedBanksAsEmbedded (const juce::File& root)
{
    const auto embedded = orvLAB::presets::buildFactoryPresetList (".orv");
    if (embedded.empty())
        return ::testing::AssertionFailure() << "no embedded presets";
    for (const auto& e : embedded)
    {
        const auto bank = orvLAB::presets::artistBankFileNames().contains (e.sourceFileName) ? "Tavrenne" : "Factory";
        const auto file = root.getChildFile (bank).getChildFile (e.sourceFileName);
        juce::MemoryBlock bytes;
        if (file.isSymbolicLink() || ! file.loadFileAsData (bytes)
            || bytes != juce::MemoryBlock (e.data, (size_t) e.size))
            return ::testing::AssertionFailure() << file.getRelativePathFrom (root) << " differs from its embedded bytes";
    }
    return ::testing::AssertionSuccess();
}
} // namespace presettest
