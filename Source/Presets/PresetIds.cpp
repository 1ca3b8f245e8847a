/*
 * Cleans preset ids as text and maps them to files, refusing an id by returning an empty File.
 * Nothing here looks at the disk contents or resolves links.
 */
#include "Presets/PresetIds.h"

namespace orvLAB::presets
{
juce::String normalisePresetId (const juce::String& id)
{
    auto n = id.trim().replaceCharacter ('\\', '/');
    if (n.endsWithIgnoreCase (presetFileExtension))
        n = n.dropLastCharacters (4).trim();
    // One pass can leave pairs behind: "a////b" becomes "a//b", then "a/b".
    while (n.contains ("//"))
        n = n.replace ("//", "/");
    return n;
}

juce::File presetFileForId (const juce::File& root, const juce::String& id)
{
    if (root.getFullPathName().isEmpty())
        return {};

    const auto n = normalisePresetId (id);
    if (n.isEmpty() || n.startsWithChar ('/') || n.endsWithChar ('/') || n.contains ("..") || n.containsChar (':'))
        return {};

    if (! n.containsChar ('/'))
    {
        const auto folder = root.getChildFile ("User");
        const auto file = folder.getChildFile (n + presetFileExtension);
        return file.isAChildOf (folder) ? file : juce::File();
    }

    const auto file = root.getChildFile (n + presetFileExtension);
    return file.isAChildOf (root) ? file : juce::File();
}

bool isFactoryPreset (const juce::String& id)
{
    const auto t = id.trim().replaceCharacter ('\\', '/');
    if (t.isEmpty() || ! t.containsChar ('/'))
        return false;
    // The slash is part of the comparison, so "Users/x" counts as shipped while "user/x" does not.
    return ! t.substring (0, 5).equalsIgnoreCase ("User/");
}

bool isInsideUserFolder (const juce::File& root, const juce::File& file)
{
    if (root.getFullPathName().isEmpty() || file.getFullPathName().isEmpty())
        return false;
    return file.isAChildOf (root.getChildFile ("User"));
}
} // namespace orvLAB::presets
