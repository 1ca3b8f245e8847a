/*
 * Cleans typed preset names, lists preset ids from disk and splits ids back into a folder and a
 * name. Cleaning replaces forbidden characters first, then refuses bad names, and shortens what is
 * left last. Listing goes one folder level deep under fixed limits. Splitting is the shared base
 * of the folder label and the display name, so both agree on which ids have a folder.
 */
#include "Presets/PresetNames.h"

namespace orvLAB::presets
{
namespace
{
// True for control characters, for whitespace including the plain space, and for the characters
// Windows forbids in file names, both slashes among them.
bool isReplacedInName (juce::juce_wchar c)
{
    static const juce::String separators ("/\\:*?\"<>|");
    return c < 32 || separators.containsChar (c) || juce::CharacterFunctions::isWhitespace (c);
}

bool isReservedDeviceName (const juce::String& name)
{
    static const juce::StringArray reserved { "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                              "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                              "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    // Windows reserves these names with an extension too, so only the part before the first dot is
    // compared: "con.txt" is refused as "CON", while "Console" passes.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trim().toUpperCase();
    return reserved.contains (base); // exact: StringArray::contains compares with case
}

bool isRefusedName (const juce::String& s)
{
    return s.isEmpty() || s == "." || s.contains ("..");
}

// Whole characters only: the cut never splits a multi-byte sequence.
juce::String truncateToUtf8Bytes (const juce::String& s, int maxBytes)
{
    if ((int) s.getNumBytesAsUTF8() <= maxBytes)
        return s;
    juce::String result;
    int bytes = 0;
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const int length = (int) juce::CharPointer_UTF8::getBytesRequiredFor (c);
        // Stops before the character that would pass the limit. With 200 bytes and four-byte
        // characters, 50 fit exactly and the 51st would make 204.
        if (bytes + length > maxBytes)
            break;
        bytes += length;
        result += juce::String::charToString (c);
    }
    return result;
}

juce::String collapseReplacedRuns (const juce::String& s)
{
    juce::String result;
    // True while inside a run of replaced characters, so a whole run yields one space: "a/ :b"
    // becomes "a b".
    bool inRun = false;
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (isReplacedInName (c))
        {
            if (! inRun)
                result += " ";
            inRun = true;
        }
        else
        {
            result += juce::String::charToString (c);
            inRun = false;
        }
    }
    return result;
}

juce::String nameOf (const juce::String& id, const juce::String& separator)
{
    // An id that does not split, such as "Lead" or "/Lead", is its own name.
    juce::String folder, name;
    return splitPresetId (id, separator, folder, name) ? name : id;
}
} // namespace

juce::String sanitisePresetName (const juce::String& typed)
{
    auto s = typed.trim();
    // Takes off one typed extension in whatever case, so "Lead.ORV" becomes "Lead" and is not
    // saved with the extension twice.
    if (s.endsWithIgnoreCase (".orv"))
        s = s.dropLastCharacters (4).trim();

    s = collapseReplacedRuns (s);
    while (s.contains ("  "))
        s = s.replace ("  ", " ");
    s = s.trim();
    // Windows drops trailing dots and spaces from file names, so they go here: "Lead. ." loses its
    // last dot, then the space, then the other dot. A name of dots alone ends up empty and is
    // refused below.
    while (s.isNotEmpty() && (s.getLastCharacter() == '.' || s.getLastCharacter() == ' '))
        s = s.dropLastCharacters (1).trimEnd();
    s = s.trim();

    if (isRefusedName (s) || isReservedDeviceName (s))
        return {};

    if (s.length() > maxPresetNameCharacters)
        s = s.substring (0, maxPresetNameCharacters).trim();
    // The character limit does not bound the bytes, as 64 four-byte characters take 256, so the
    // byte limit is applied as well. Trimming follows because a cut can leave a space at the end.
    s = truncateToUtf8Bytes (s, maxPresetNameBytes).trim();

    return isRefusedName (s) ? juce::String() : s;
}

void listPresetIds (const juce::File& root, const juce::String& extension, juce::StringArray& out)
{
    // Leaves the output untouched when there is no such folder.
    if (root.getFullPathName().isEmpty() || ! root.isDirectory())
        return;

    int folders = 0, rootEntries = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
    {
        // Files in the root count towards the entry limit although they are not listed. The folder
        // at the folder limit is still read; the next root entry ends the scan.
        if (++rootEntries > maxEntriesPerFolder || folders >= maxListedFolders)
            break;
        if (! entry.isDirectory())
            continue;
        ++folders;
        const auto folder = entry.getFile();
        const auto folderName = folder.getFileName().trim();
        if (folderName.isEmpty())
            continue;

        int entries = 0;
        for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            // Counts entries of every kind and restarts for each folder; reaching the limit ends
            // this folder only.
            if (++entries > maxEntriesPerFolder)
                break;
            const auto file = item.getFile();
            if (! item.isDirectory() && file.hasFileExtension (extension))
                out.add (folderName + "/" + file.getFileNameWithoutExtension());
        }
    }
}

bool splitPresetId (const juce::String& id, const juce::String& separator, juce::String& folder, juce::String& name)
{
    if (separator.isEmpty())
        return false;
    const int p = id.indexOf (separator);
    // Rejects a missing separator (-1), a leading one (0) and one that ends the id: "Factory/" has
    // length 8 and p = 7, which is not below 8 - 1.
    if (p < 1 || p >= id.length() - separator.length())
        return false;
    // Middle parts are dropped, so "A/B/C" gives "A" and "C". The outputs can be written even when
    // the result is false: "A/B/" sets the folder to "A" but leaves the name empty. Use them only
    // after true.
    folder = id.substring (0, p);
    name = id.fromLastOccurrenceOf (separator, false, false);
    return folder.isNotEmpty() && name.isNotEmpty();
}

juce::String folderLabelFor (const juce::String& id, const juce::String& separator)
{
    juce::String folder, name;
    return splitPresetId (id, separator, folder, name) ? folder : juce::String ("User");
}

juce::String folderNameSeparator()
{
    return juce::String::fromUTF8 (" \xe2\x80\xa2 ");
}

juce::String displayNameFor (const juce::String& id, const std::vector<PresetEntry>& entries,
                             const juce::String& separator)
{
    const auto name = nameOf (id, separator);
    const auto lower = name.toLowerCase();
    int count = 0;
    // The preset itself is normally in the list, so one match means the name is unique. The second
    // match settles the answer and ends the loop.
    for (const auto& e : entries)
        if (nameOf (e.id, separator).toLowerCase() == lower && ++count > 1)
            break;
    return count > 1 ? folderLabelFor (id, separator) + folderNameSeparator() + name : name;
}
} // namespace orvLAB::presets
