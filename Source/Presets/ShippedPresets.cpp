/*
 * Turns the embedded resources into a list of presets and brings a folder on disk into line with
 * it. buildShippedPresetList filters the table by extension and XML root tag and gives each entry
 * a bank. installShippedPresets takes such a list, moves stray copies, writes the bank files and
 * ends with syncShippedPresetFiles, which checks the bytes, removes files named by the old marker
 * but not by the new list, and rewrites the marker. The order matters: deletion waits until the
 * files are in place, and the marker until deletion has worked. The outcome of a sync is left in
 * one atomic flag.
 */
#include "Presets/ShippedPresets.h"

#include "Platform/Platform.h"
#include "Presets/PresetValidation.h"
#include "Platform/EmbeddedResources.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace orvLAB::presets
{
namespace
{
// Overwritten at the end of each sync run, so a clean run clears an earlier failure. It is false
// until the first one has finished.
std::atomic<bool> shippedInstallFailed { false };

class BinaryDataTable final : public ResourceTable
{
public:
    int getNumResources() const override { return BinaryData::resourceCount; }
    const char* getResourceName (int index) const override
    {
        // An index out of range gives null, and the two lookups below accept a null name.
        // buildFactoryPresetList relies on that: it asks for the original name before it tests the
        // name.
        return index >= 0 && index < BinaryData::resourceCount ? BinaryData::resourceNames[index] : nullptr;
    }
    const char* getOriginalFileName (const char* name) const override
    {
        return name != nullptr ? BinaryData::getNamedResourceOriginalFilename (name) : nullptr;
    }
    const char* getData (const char* name, int& size) const override
    {
        // Zeroed first so that a null name does not leave the caller's previous size standing.
        size = 0;
        return name != nullptr ? BinaryData::getNamedResource (name, size) : nullptr;
    }
};

bool isShippedBankFolder (const juce::String& firstComponent)
{
    // Case-sensitive: "factory" is not a shipped bank, so the sync pass deletes nothing under that
    // spelling.
    return firstComponent == "Factory" || firstComponent == "Tavrenne";
}

bool isUserFolderName (const juce::String& name)
{
    return name.trim().equalsIgnoreCase ("User");
}

// A relative path the sync pass may touch: inside a bank folder, no way out of the root.
bool isValidShippedPath (const juce::String& p)
{
    // "Factory/Default.orv" passes. "Default.orv" fails for want of a folder, "C:/a.orv" for the
    // colon and "user/a.orv" for its folder. Two dots are refused anywhere, even inside a name
    // such as "Factory/a..b.orv".
    return p.isNotEmpty() && p.containsChar ('/') && ! p.endsWithChar ('/') && ! p.contains ("..")
           && ! p.containsChar (':') && ! p.startsWithIgnoreCase ("User/");
}

const EmbeddedPreset* findEmbedded (const std::vector<EmbeddedPreset>& embedded, const ShippedPreset& preset)
{
    // The whole list is searched for the full path before the bare file name gets a turn, so a
    // same-named entry earlier in the list cannot win over the exact one. The result points into
    // the vector and is valid only while that is unchanged.
    for (auto& e : embedded)
        if (e.sourceFileName == preset.sourcePath)
            return &e;
    for (auto& e : embedded)
        if (e.sourceFileName == preset.fileName)
            return &e;
    return nullptr;
}

} // namespace

const ResourceTable& embeddedResourceTable()
{
    // Built on first use and kept until the program ends, so the reference can serve as a default
    // argument.
    static const BinaryDataTable table;
    return table;
}

const juce::StringArray& artistBankFileNames()
{
    static const juce::StringArray names { "TQ Bethel Riff.orv", "TQ Bethel.orv", "TQ Cristaline Clean.orv",
                                           "TQ Crunch.orv", "TQ Hands.orv", "TQ HiGain Amb Vib.orv",
                                           "TQ HiGain.orv", "TQ Open chords.orv", "TQ Solo 1.orv",
                                           "TQ Solo 2.orv", "TQ Solo 80s.orv" };
    return names;
}

// The entries point at the table's bytes and do not copy them, so the table's data must outlive
// the list.
std::vector<EmbeddedPreset> buildFactoryPresetList (const juce::String& extension, const ResourceTable& table)
{
    std::vector<EmbeddedPreset> list;
    for (int i = 0; i < table.getNumResources(); ++i)
    {
        const char* name = table.getResourceName (i);
        const char* original = table.getOriginalFileName (name);
        if (name == nullptr || original == nullptr)
            continue;
        const auto file = juce::String::fromUTF8 (original);
        if (! file.endsWithIgnoreCase (extension))
            continue;
        int size = 0;
        const char* data = table.getData (name, size);
        if (data == nullptr || size < 1)
            continue;
        list.push_back ({ juce::String::fromUTF8 (name), file, data, size });
    }
    // Natural order puts "Solo 2" before "Solo 10". Entries with equal names keep their table
    // order.
    std::stable_sort (list.begin(), list.end(), [] (const EmbeddedPreset& a, const EmbeddedPreset& b)
    {
        return a.sourceFileName.compareNatural (b.sourceFileName, false) < 0;
    });
    return list;
}

// Tries the bytes as binary XML first and as UTF-8 text second, so either form of preset is
// accepted. Bytes that parse as neither give false.
bool xmlRootTagMatches (const void* data, int sizeInBytes, const juce::String& tag)
{
    if (data == nullptr || sizeInBytes < 1)
        return false;
    auto xml = parseBinaryXmlSafely (data, (size_t) sizeInBytes);
    if (xml == nullptr)
    {
        // Text ends at the first zero byte: with 500 bytes and a zero at offset 480, only 480 are
        // parsed. A zero at offset 0 leaves no text, and the parse is skipped.
        const auto* bytes = static_cast<const char*> (data);
        int length = sizeInBytes;
        if (const void* nul = std::memchr (bytes, 0, (size_t) sizeInBytes))
            length = (int) (static_cast<const char*> (nul) - bytes);
        if (length > 0 && juce::CharPointer_UTF8::isValidString (bytes, length))
            xml = parseXmlTextSafely (juce::String::fromUTF8 (bytes, length));
    }
    return xml != nullptr && xml->getTagName() == tag;
}

// Keeps only the first folder: "/Factory\Sub/" becomes "/Factory/Sub/", then "Factory/Sub", then
// "Factory". Text made only of slashes and spaces gives an empty string, which
// buildShippedPresetList replaces with a default bank.
juce::String bankNameFromPath (const juce::String& text)
{
    auto t = text.trim().replaceCharacter ('\\', '/');
    while (t.startsWithChar ('/'))
        t = t.substring (1).trimStart();
    while (t.endsWithChar ('/'))
        t = t.dropLastCharacters (1).trimEnd();
    if (t.containsChar ('/'))
        t = t.upToFirstOccurrenceOf ("/", false, false).trim();
    return t;
}

// Orders by bank, then by file name, both without regard to case. Equal pairs thus end up next to
// each other, as the duplicate removal in buildShippedPresetList needs.
bool comparePresetEntries (const ShippedPreset& a, const ShippedPreset& b)
{
    const int bank = a.bank.toLowerCase().compareNatural (b.bank.toLowerCase(), false);
    if (bank != 0)
        return bank < 0;
    return a.fileName.toLowerCase().compareNatural (b.fileName.toLowerCase(), false) < 0;
}

std::vector<ShippedPreset> buildShippedPresetList (const juce::String& rootTag, const ResourceTable& table)
{
    std::vector<ShippedPreset> list;
    for (auto& e : buildFactoryPresetList (".orv", table))
    {
        if (! xmlRootTagMatches (e.data, e.size, rootTag))
            continue;

        ShippedPreset p;
        // "Factory\Sub\Lead.orv" gives the path "Factory/Sub/Lead.orv", the file name "Lead.orv"
        // and the bank "Factory". A name without a slash is its own file name.
        p.sourcePath = e.sourceFileName.replaceCharacter ('\\', '/').trim();
        p.fileName = p.sourcePath.fromLastOccurrenceOf ("/", false, false).trim();
        if (p.fileName.isEmpty())
            continue;

        const int lastSlash = p.sourcePath.lastIndexOfChar ('/');
        // A slash at index 0, as in "/Lead.orv", names no folder, so the bank is then chosen by
        // file name.
        if (lastSlash > 0)
            p.bank = bankNameFromPath (p.sourcePath.substring (0, lastSlash));
        if (p.bank.isEmpty())
            p.bank = artistBankFileNames().contains (p.fileName) ? "Tavrenne" : "Factory";
        list.push_back (p);
    }

    // std::unique drops only neighbouring duplicates, hence the sort before it. As the sort is
    // stable, the first of two equal entries in list order survives.
    std::stable_sort (list.begin(), list.end(), comparePresetEntries);
    list.erase (std::unique (list.begin(), list.end(), [] (const ShippedPreset& a, const ShippedPreset& b)
                             { return a.bank == b.bank && a.fileName == b.fileName; }),
                list.end());
    return list;
}

bool ensureFolder (const juce::File& folder)
{
    // A default-constructed juce::File has an empty path and is refused. A plain file standing
    // where the folder should be also gives false.
    if (folder.getFullPathName().isEmpty())
        return false;
    if (folder.exists())
        return folder.isDirectory();
    return createFolder (folder);
}

// Returns true when nothing is left to do, which includes a source that does not exist. It
// compares no contents: relocateStrayShippedPresets has matched the source with the embedded bytes
// before it calls this, so deleting the source loses nothing.
bool relocatePresetFile (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile())
        return true;
    if (target.existsAsFile())
        return source.deleteFile();
    if (! ensureFolder (target.getParentDirectory()))
        return false;
    if (source.moveFileTo (target))
        return true;
    // Fallback for a move that failed. Once the copy exists the result is true even if the source
    // cannot be deleted; a later run finds that leftover as a stray again.
    if (! source.copyFileTo (target))
        return false;
    source.deleteFile();
    return true;
}

void relocateStrayShippedPresets (const juce::File& root, const std::vector<ShippedPreset>& list,
                                  const std::vector<EmbeddedPreset>& embedded)
{
    if (! ensureFolder (root))
        return;

    // Listed once and not recursively: strays are looked for in the root and one level below it,
    // not deeper.
    const auto folders = root.findChildFiles (juce::File::findDirectories, false,
                                              "*", juce::File::FollowSymlinks::no);

    for (auto& preset : list)
    {
        if (preset.fileName.isEmpty() || preset.bank.isEmpty())
            continue;
        const auto* shipped = findEmbedded (embedded, preset);
        if (shipped == nullptr)
            continue; // nothing to compare with, so nothing is provably a stray copy

        const auto target = root.getChildFile (preset.bank).getChildFile (preset.fileName);
        if (! ensureFolder (target.getParentDirectory()))
            continue;

        // The root's own copy comes first. With copies in the root and in "Old" and none in the
        // bank, the first is moved into the bank and the second, finding the target there, is
        // deleted.
        juce::Array<juce::File> candidates;
        if (auto direct = root.getChildFile (preset.fileName); direct.existsAsFile())
            candidates.add (direct);
        for (auto& folder : folders)
        {
            const auto name = folder.getFileName().trim();
            if (name == preset.bank || isUserFolderName (name))
                continue;
            if (auto f = folder.getChildFile (preset.fileName); f.existsAsFile())
                candidates.add (f);
        }

        for (auto& candidate : candidates)
        {
            // Only an exact copy of the shipped preset is moved or deleted: a file with
            // other bytes may be the user's own work.
            if (! fileContentEquals (candidate, shipped->data, (size_t) shipped->size))
                continue;
            // Gives up on this preset only; the loop goes on with the next one.
            if (! relocatePresetFile (candidate, target))
                break;
        }
    }
}

ShippedInstallResult syncShippedPresetFiles (const juce::File& root, const std::vector<ShippedFile>& files,
                                             const ResourceTable& table)
{
    ShippedInstallResult result;
    // Each exit goes through here so that the flag matches the returned counters. An unwritten
    // marker alone is enough to count as a failed run.
    auto finish = [&result]
    {
        shippedInstallFailed.store (! (result.missing == 0 && result.failed == 0 && result.deleteFailed == 0
                                       && result.markerWritten));
        return result;
    };

    if (root.getFullPathName().isEmpty() || (! root.isDirectory() && ! createFolder (root))
        || ! root.hasWriteAccess())
    {
        ++result.failed;
        return finish();
    }

    // Read before any file is changed, because the same file is overwritten at the end. A marker
    // above 1,048,576 bytes is ignored, which leaves the old list empty and so deletes nothing.
    const auto marker = root.getChildFile (shippedMarkerFileName);
    juce::StringArray oldList, newList;
    if (orv::platform::isRegularFile (marker) && marker.getSize() <= 1024 * 1024)
        oldList = juce::StringArray::fromLines (marker.loadFileAsString());

    for (auto& file : files)
    {
        // Two passes, because trimming comes before the leading slashes are removed: "/
        // Factory/A.orv" leaves the first pass as " Factory/A.orv", and the second removes the
        // space.
        const auto p = normaliseShippedPath (normaliseShippedPath (file.relativePath));
        if (! isValidShippedPath (p))
        {
            ++result.failed;
            continue;
        }
        newList.addIfNotAlreadyThere (p);

        int size = 0;
        const char* data = table.getData (file.resourceName.toRawUTF8(), size);
        if (data == nullptr || size < 1)
        {
            // Cleared because a pointer that came with size 0 would end the search below before it
            // began. The search then matches the name against the original file names.
            data = nullptr;
            for (int i = 0; i < table.getNumResources() && data == nullptr; ++i)
            {
                const char* name = table.getResourceName (i);
                const char* original = table.getOriginalFileName (name);
                if (original != nullptr && file.resourceName == juce::String::fromUTF8 (original))
                    data = table.getData (name, size);
            }
        }
        if (data == nullptr || size < 1)
        {
            ++result.missing;
            continue;
        }

        const auto target = root.getChildFile (p);
        // Tests the resolved location as well, since the check above sees only the text of the
        // path.
        if (! target.isAChildOf (root))
        {
            ++result.failed;
            continue;
        }
        // A file that already matches is not rewritten.
        if (fileContentEquals (target, data, (size_t) size))
            continue;

        const auto folder = target.getParentDirectory();
        // The tests run in order and stop at the first failure, so a file adds at most one to the
        // count. Reading it back catches a write that reported success but left other bytes.
        if ((! folder.isDirectory() && ! createFolder (folder))
            || ! writeFileAtomically (target, data, (size_t) size) || ! fileContentEquals (target, data, (size_t) size))
            ++result.failed;
    }

    // One missing or failed file holds back the whole cleanup, so an incomplete run removes
    // nothing. If the old marker names "Factory/A.orv" and "Factory/B.orv" and the new list only
    // the first, B is deleted here.
    if (result.missing == 0 && result.failed == 0)
    {
        for (auto& line : oldList)
        {
            const auto p = normaliseShippedPath (normaliseShippedPath (line));
            if (! isValidShippedPath (p) || newList.contains (p))
                continue;
            // Only the shipped banks are ever cleaned up; a marker line naming any other
            // folder is not trusted with the user's files.
            if (! isShippedBankFolder (p.upToFirstOccurrenceOf ("/", false, false)))
                continue;
            const auto target = root.getChildFile (p);
            // A file that is already gone is no failure.
            if (target.isAChildOf (root) && target.existsAsFile() && ! target.deleteFile())
                ++result.deleteFailed;
        }
    }

    // After a failed deletion the old marker stays, so its lines are still there for the next run
    // to retry.
    if (result.missing == 0 && result.failed == 0 && result.deleteFailed == 0)
    {
        newList.sortNatural();
        juce::String text = newList.joinIntoString ("\n");
        if (! newList.isEmpty())
            text << "\n";
        const auto bytes = text.toStdString();
        result.markerWritten = writeFileVerified (marker, bytes.data(), bytes.size());
        if (! result.markerWritten)
            ++result.failed;
    }

    return finish();
}

juce::String normaliseShippedPath (const juce::String& text)
{
    auto p = text.trim().replaceCharacter ('\\', '/');
    while (p.startsWithChar ('/'))
        p = p.substring (1);
    // Repeated because one replacement only shortens a long run: four slashes become two, then
    // one.
    while (p.contains ("//"))
        p = p.replace ("//", "/");
    return p;
}

void installShippedPresets (const juce::File& root, const juce::String& rootTag, const std::vector<ShippedPreset>& list,
                            const ResourceTable& table)
{
    if (! ensureFolder (root))
        return;

    const auto embedded = buildFactoryPresetList (".orv", table);
    // Runs before the bank files are written, so that a stray can fill its place in the bank by a
    // move.
    relocateStrayShippedPresets (root, list, embedded);

    std::vector<ShippedFile> sync;
    for (auto& preset : list)
    {
        if (preset.fileName.isEmpty() || preset.bank.isEmpty())
            continue;
        const auto* e = findEmbedded (embedded, preset);
        // The caller supplies both the list and the tag, so the embedded bytes are tested against
        // this tag here too.
        if (e == nullptr || ! xmlRootTagMatches (e->data, e->size, rootTag))
            continue;

        // Added before the folder is tried, so that the sync pass counts a folder that cannot be
        // created as a failure.
        sync.push_back ({ e->resourceName, preset.bank + "/" + preset.fileName });
        if (! ensureFolder (root.getChildFile (preset.bank)))
            continue;

        const auto file = root.getChildFile (preset.bank).getChildFile (preset.fileName);
        const bool shippedBank = isShippedBankFolder (preset.bank);
        if ((shippedBank || ! file.existsAsFile()) && ! fileContentEquals (file, e->data, (size_t) e->size))
            writeFileAtomically (file, e->data, (size_t) e->size); // verified by the sync pass
    }

    syncShippedPresetFiles (root, sync, table);
}

bool lastShippedInstallFailed()
{
    return shippedInstallFailed.load();
}
} // namespace orvLAB::presets
