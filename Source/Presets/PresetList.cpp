/*
 * Builds the lists of presets that can be chosen from the files below a root folder. A scan splits
 * the ids into folder and root entries, sorts each group, drops root entries hidden by Factory
 * presets and then joins everything into one ordered list. That order of steps matters, because
 * the joining copies the folder groups as they stand. The result has at least one entry, and the
 * caller's current id is moved to the first entry when it is not listed.
 */
#include "Presets/PresetList.h"

#include <algorithm>

namespace orvLAB::presets
{
namespace
{
using Entries = std::vector<PresetEntry>;

bool isDefaultId (const juce::String& id) { return id.equalsIgnoreCase (defaultPresetId); }

bool presetNameOrder (const PresetEntry& a, const PresetEntry& b)
{
    return naturalLess (a.name.toLowerCase(), b.name.toLowerCase());
}

// The default preset goes before all others; when both or neither are the default, the names
// decide.
bool presetNameOrderWithPin (const PresetEntry& a, const PresetEntry& b)
{
    const bool aPinned = isDefaultId (a.id), bPinned = isDefaultId (b.id);
    if (aPinned != bPinned)
        return aPinned;
    return presetNameOrder (a, b);
}

bool idOrder (const PresetEntry& a, const PresetEntry& b) { return naturalLess (a.id, b.id); }
bool lowerIdOrder (const PresetEntry& a, const PresetEntry& b)
{
    return naturalLess (a.id.toLowerCase(), b.id.toLowerCase());
}

juce::String baseNameOf (const juce::String& id)
{
    const int slash = id.lastIndexOfChar ('/');
    // "Factory/Bass/Clean" gives "Clean". An id ending in "/" is returned whole, as its last part
    // would be empty.
    return slash < 0 || slash == id.length() - 1 ? id : id.substring (slash + 1);
}

// Compares keys without regard to case, unlike the map's own lookup, and returns null when there
// is no such folder. The pointer leads into the map, so it must not be used after that entry is
// erased.
const Entries* findFolder (const PresetLists& lists, const juce::String& name)
{
    for (const auto& [key, entries] : lists.folderEntries)
        if (key.equalsIgnoreCase (name))
            return &entries;
    return nullptr;
}

void fillFromRoot (PresetLists& lists, const juce::File& root, const juce::String& extension,
                   const juce::String& separator, const std::function<bool (const juce::String&)>& isFactory)
{
    juce::StringArray ids;
    listPresetIds (root, extension, ids);
    for (const auto& id : ids)
    {
        // With no isFactory callback, entries count as user presets.
        PresetEntry entry { id, {}, isFactory != nullptr && isFactory (id) };
        juce::String folder, name;
        if (splitPresetId (id, separator, folder, name))
        {
            entry.name = name;
            lists.folderEntries[folder].push_back (entry);
        }
        else
        {
            entry.name = id;
            lists.rootEntries.push_back (entry);
        }
    }
    for (auto it = lists.folderEntries.begin(); it != lists.folderEntries.end();)
        it = it->second.empty() ? lists.folderEntries.erase (it) : std::next (it);
}

// Root entries sharing a base name with a Factory preset are shadowed by it.
void dropRootEntriesShadowedByFactory (PresetLists& lists)
{
    const auto* factory = findFolder (lists, "Factory");
    if (factory == nullptr)
        return;
    juce::StringArray baseNames;
    // Letter case is ignored here and in the test below, so a root preset "clean" is dropped when
    // "Factory/Clean" exists.
    for (const auto& e : *factory)
        baseNames.addIfNotAlreadyThere (baseNameOf (e.id), true);
    auto& root = lists.rootEntries;
    root.erase (std::remove_if (root.begin(), root.end(),
                                [&] (const PresetEntry& e) { return baseNames.contains (baseNameOf (e.id), true); }),
                root.end());
}

juce::StringArray orderedBankNames (const PresetLists& lists)
{
    juce::StringArray names;
    // User is left out because buildOrdered appends it after the other banks.
    for (const auto& [key, entries] : lists.folderEntries)
        if (! key.equalsIgnoreCase ("User"))
            names.add (key);
    std::stable_sort (names.begin(), names.end(), bankNameOrder);
    // Moves Factory to the front after the sort: Ambient, Bass, Factory becomes Factory, Ambient,
    // Bass.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].equalsIgnoreCase ("Factory"))
        {
            names.move (i, 0);
            break;
        }
    return names;
}

// The final order is shipped root entries, Factory, the other banks by name, User, then the
// remaining root entries.
void buildOrdered (PresetLists& lists)
{
    Entries rootFactory, rootUser;
    for (const auto& e : lists.rootEntries)
        (e.isFactory ? rootFactory : rootUser).push_back (e);
    std::stable_sort (rootFactory.begin(), rootFactory.end(), idOrder);
    std::stable_sort (rootUser.begin(), rootUser.end(), lowerIdOrder);

    auto& ordered = lists.orderedEntries;
    auto append = [&ordered] (const Entries& e) { ordered.insert (ordered.end(), e.begin(), e.end()); };

    // Without a Factory folder the loop below would never reach its rootFactory branch, so those
    // entries are added here and still come first.
    if (findFolder (lists, "Factory") == nullptr)
        append (rootFactory);
    for (const auto& bank : orderedBankNames (lists))
    {
        if (bank.equalsIgnoreCase ("Factory"))
            append (rootFactory);
        // The name was taken from the map's own keys, so this lookup finds an entry and does not
        // insert one.
        append (lists.folderEntries[bank]);
    }
    if (const auto* user = findFolder (lists, "User"))
        append (*user);
    append (rootUser);
}
} // namespace

// Runs of digits compare as numbers, so "Tone 2" comes before "Tone 10".
bool naturalLess (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false) < 0; }

bool bankNameOrder (const juce::String& a, const juce::String& b)
{
    return naturalLess (a.toLowerCase(), b.toLowerCase());
}

PresetEntry placeholderPresetEntry() { return { defaultPresetId, "Default", true }; }

PresetLists scanPresetLists (const juce::File& root, const juce::String& extension, const juce::String& separator,
                             const std::function<bool (const juce::String&)>& isFactory, juce::String& currentId)
{
    PresetLists lists;
    // A missing root still gives one entry to show, the default preset marked as shipped.
    if (root.getFullPathName().isEmpty() || ! root.isDirectory())
        lists.rootEntries.push_back (placeholderPresetEntry());
    else
        fillFromRoot (lists, root, extension, separator, isFactory);

    for (auto& [key, entries] : lists.folderEntries)
        std::stable_sort (entries.begin(), entries.end(),
                          key.equalsIgnoreCase ("Factory") ? presetNameOrderWithPin : presetNameOrder);
    std::stable_sort (lists.rootEntries.begin(), lists.rootEntries.end(), idOrder);
    dropRootEntriesShadowedByFactory (lists);
    buildOrdered (lists);

    // Covers a root folder that exists but holds no presets. The placeholder goes into both lists
    // so that they agree.
    if (lists.orderedEntries.empty())
    {
        lists.orderedEntries = { placeholderPresetEntry() };
        lists.rootEntries = { placeholderPresetEntry() };
        lists.folderEntries.clear();
    }

    const bool listed = std::any_of (lists.orderedEntries.begin(), lists.orderedEntries.end(),
                                     [&] (const PresetEntry& e) { return e.id.equalsIgnoreCase (currentId); });
    // currentId is both input and output. A match that differs only in letter case counts as
    // listed and keeps the caller's spelling; front() is valid because the list was filled above
    // if it was empty.
    if (! listed)
        currentId = lists.orderedEntries.front().id;
    return lists;
}
} // namespace orvLAB::presets
