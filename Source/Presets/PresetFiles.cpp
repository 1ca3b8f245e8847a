/*
 * Carries presets between disk and the processor. Loading goes from file bytes to a parsed tree,
 * to an encoded host state and into restoreState, after which the tab and shortcut switch are put
 * back and the id is committed. Saving cleans a copy of the processor's tree, gives it a fresh
 * impulse-response state, turns it into text and writes that atomically; the id is committed only
 * after the written file has been checked. Save and delete test the path both as text and with its
 * links resolved.
 */
#include "Presets/PresetFiles.h"

#include "Platform/Platform.h"
#include "Presets/PresetIds.h"
#include "Presets/ShippedPresets.h"
#include "Processor/PresetDocument.h"

#include <filesystem>

namespace orvLAB::presets
{
namespace
{
// True when the folder, with every link resolved, is the container or lies inside it.
bool realFolderLiesWithin (const juce::File& folder, const juce::File& container)
{
    // canonical needs a path that exists, so a missing folder or container sets an error and the
    // answer is false.
    std::error_code e1, e2;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), e1).string();
    const auto base = std::filesystem::canonical (container.getFullPathName().toStdString(), e2).string();
    if (e1 || e2 || base.empty())
        return false;
    // The character after the shared beginning must be a separator: "/p/User2" starts with
    // "/p/User" but is not inside it.
    return real == base
           || (real.size() > base.size() && real.compare (0, base.size(), base) == 0
               && real[base.size()] == std::filesystem::path::preferred_separator);
}
} // namespace

bool readPresetFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    // Tested before the stream is opened, because opening a pipe for reading can wait for a
    // writer.
    if (file.getFullPathName().isEmpty() || ! orv::platform::isRegularFile (file))
        return false;
    const auto size = orv::platform::fileSize (file);
    if (size < 1 || size > maxPresetFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    // The refusals above leave the caller's block as it was; from here on its old content is gone,
    // even if the result is false.
    bytes.reset();
    // At most one byte beyond the limit is read, so a file that grew meanwhile is noticed.
    const auto read = in.readIntoMemoryBlock (bytes, (juce::int64) maxPresetFileBytes + 1);
    return read > 0 && bytes.getSize() <= (size_t) maxPresetFileBytes;
}

UserIrSlots userIrSlotsFromProcessor (const OrvVixAmpAudioProcessor& processor)
{
    UserIrSlots slots;
    for (int s = 0; s < 2; ++s)
    {
        // The processor counts the slots from 1, the arrays from 0. An index of 0 gives useUser
        // false with index raised to 1; an index of 3 gives true and 3.
        const int index = processor.getUserCabIrIndex (s + 1);
        slots.useUser[s] = index > 0;
        slots.index[s] = juce::jmax (1, index);
    }
    return slots;
}

bool applyPresetFile (OrvVixAmpAudioProcessor& processor, const juce::File& file, juce::String* reason)
{
    // Fills in the optional reason and returns false, so a caller can refuse in one return
    // statement.
    auto refuse = [reason] (const juce::String& why)
    {
        if (reason != nullptr)
            *reason = why;
        return false;
    };

    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return refuse ("not a file");

    // These are read before the restore, so that values from the preset cannot replace them.
    // Whether the shortcut property existed is kept apart from its value, so that an absent
    // property can be made absent again.
    const int tab = processor.getLastTab();
    auto& live = processor.getValueTreeState().state;
    const bool hadShortcuts = live.hasProperty ("uiShortcutsEnabled");
    const auto shortcuts = live.getProperty ("uiShortcutsEnabled");

    juce::MemoryBlock bytes;
    if (! readPresetFile (file, bytes))
        return refuse ("cannot read the file (missing, not a regular file, empty or larger than 1 MiB)");

    juce::ValueTree tree;
    // The parser is handed the reason directly, so this failure does not go through refuse, which
    // would overwrite its text.
    if (! processor.parsePresetDocument (bytes.getData(), (int) bytes.getSize(), tree, reason))
        return false;

    auto xml = tree.createXml();
    if (xml == nullptr)
        return refuse ("the preset could not be encoded");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    if (! processor.restoreState (state.getData(), (int) state.getSize()))
        return refuse ("the preset could not be applied");

    processor.setLastTab (tab);
    auto& restored = processor.getValueTreeState().state;
    if (hadShortcuts)
        restored.setProperty ("uiShortcutsEnabled", shortcuts, nullptr);
    else
        restored.removeProperty ("uiShortcutsEnabled", nullptr);
    return true;
}

bool loadPresetFile (OrvVixAmpAudioProcessor& processor, const juce::File& file, const juce::String& presetId,
                     juce::String* reason)
{
    if (! applyPresetFile (processor, file, reason))
        return false;
    // Reached only after a successful apply, so a failed load leaves the current preset id alone.
    processor.commitCurrentPreset (presetId);
    processor.raiseChangeFlag (OrvVixAmpAudioProcessor::ChangeFlag::cabEq);
    return true;
}

void removeChildrenWithId (juce::ValueTree& tree, const juce::String& id)
{
    // Counts down because a removal shifts the later children; counting up would skip the one
    // after each removal.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        // Without the hasProperty test, a child that has no id at all would match an empty id.
        const auto child = tree.getChild (i);
        if (child.hasProperty ("id") && child.getProperty ("id").toString() == id)
            tree.removeChild (i, nullptr);
    }
}

juce::ValueTree makePresetSaveTree (OrvVixAmpAudioProcessor& processor, const UserIrSlots& slots)
{
    // All edits below go to this copy, so the live state keeps its editor keys.
    auto copy = processor.getValueTreeState().copyState();
    copy.removeProperty ("uiLastTab", nullptr);
    copy.removeProperty ("uiShortcutsEnabled", nullptr);
    removeChildrenWithId (copy, "advancedPanelVisible");
    removeChildrenWithId (copy, "pedalsPanelVisible");
    // Impulse-response states already in the tree go, so that the one appended below is the only
    // one.
    for (int i = copy.getNumChildren(); --i >= 0;)
        if (copy.getChild (i).hasType ("orvVIXUserIRState"))
            copy.removeChild (i, nullptr);

    const auto paths = processor.getUserIRBank();
    juce::ValueTree irState ("orvVIXUserIRState");
    irState.setProperty ("schemaVersion", 1, nullptr);
    irState.setProperty ("cab1UseUser", slots.useUser[0], nullptr);
    irState.setProperty ("cab2UseUser", slots.useUser[1], nullptr);
    // An index of 0 stands for no user response. With useUser { true, false } and index { 3, 2 },
    // cab1UserIndex is 3 and cab2UserIndex is 0.
    for (int s = 0; s < 2; ++s)
        irState.setProperty ("cab" + juce::String (s + 1) + "UserIndex", slots.useUser[s] ? juce::jmax (1, slots.index[s]) : 0,
                             nullptr);
    for (int s = 0; s < 2; ++s)
    {
        // The index counts from 1, the bank from 0. An index beyond the bank, such as 3 with two
        // paths, stores an empty path while the index property stays 3.
        const int index = juce::jmax (1, slots.index[s]);
        irState.setProperty ("cab" + juce::String (s + 1) + "UserPath",
                             slots.useUser[s] && index <= paths.size() ? paths[index - 1] : juce::String(), nullptr);
    }
    // The whole bank is stored in its own order, because the indexes above count positions in it.
    for (auto& path : paths)
    {
        juce::ValueTree ir ("ir");
        ir.setProperty ("path", path, nullptr);
        irState.appendChild (ir, nullptr);
    }
    copy.appendChild (irState, nullptr);
    return copy;
}

juce::String withLineFeedsOnly (const juce::String& text)
{
    // A lone carriage return is dropped, not turned into a line feed: "a\r\nb\rc" becomes "a\nbc".
    return text.replace ("\r\n", "\n").removeCharacters ("\r");
}

bool savePreset (OrvVixAmpAudioProcessor& processor, const juce::File& root, const juce::String& id, bool overwrite,
                 const UserIrSlots& slots)
{
    // A refused id yields an empty File, which the next test turns down along with ids of other
    // banks.
    const auto file = presetFileForId (root, id);
    if (! isInsideUserFolder (root, file))
        return false;

    // A linked folder that leads out of the User folder is never written into (nor
    // created through).
    const auto user = root.getChildFile ("User");
    const auto folder = file.getParentDirectory();
    if (! user.isDirectory() && ! createFolder (user))
        return false;
    // Climbs to the nearest folder that exists, since only an existing path can be resolved. For
    // User/a/b with only User present it stops at User. The check must come before createFolder,
    // or folders could be made through a link.
    auto existing = folder;
    while (! existing.isDirectory() && existing != user)
        existing = existing.getParentDirectory();
    if (! realFolderLiesWithin (existing, user))
        return false;
    if (! folder.isDirectory() && ! createFolder (folder))
        return false;
    // Repeated now that the whole folder exists and its full path can be resolved.
    if (! realFolderLiesWithin (folder, user))
        return false;

    // A link of that name is replaced itself, never followed; anything else that is not a
    // regular file (a folder, a pipe) is never replaced.
    const bool isLink = file.isSymbolicLink();
    if (file.exists() && ! isLink && ! orv::platform::isRegularFile (file))
        return false;
    // A link whose target is missing does not exist as a file, so the link test is what marks its
    // name as taken.
    const bool taken = isLink || file.existsAsFile();
    // An existing regular file must itself be writable, so a read-only preset is refused. For a
    // new name or a link the folder's access counts, because the entry in it is what changes.
    if (! (taken && ! isLink ? file.hasWriteAccess() : folder.hasWriteAccess()))
        return false;
    if (taken && ! overwrite)
        return false;

    const auto text = processor.buildPresetDocument (makePresetSaveTree (processor, slots));
    if (text.isEmpty())
        return false;

    const auto utf8 = withLineFeedsOnly (text).toStdString(); // no byte-order mark
    // Without the flag a file that appeared since the checks above is never replaced.
    if (! writeFileAtomically (file, utf8.data(), utf8.size(), overwrite ? Replace::existing : Replace::never))
        return false;
    if (! orv::platform::isRegularFile (file) || file.getSize() <= 0)
        return false;

    processor.commitCurrentPreset (id);
    return true;
}

bool deletePreset (const juce::File& root, const juce::String& id)
{
    if (isFactoryPreset (id))
        return false;
    const auto file = presetFileForId (root, id);
    // An id without "/" passes the factory test and maps into the User folder, so it can be
    // deleted here.
    if (file.getFullPathName().isEmpty() || ! isInsideUserFolder (root, file))
        return false;
    if (! realFolderLiesWithin (file.getParentDirectory(), root.getChildFile ("User")))
        return false;
    // A link of that name is removed itself, whatever it points to.
    if (! file.isSymbolicLink() && (! file.exists() || file.isDirectory()))
        return false;
    return removeFileEntry (file);
}
} // namespace orvLAB::presets
