/*
 * Turns the scanned preset lists into the flat sequence of rows the popup shows. The labeller
 * first counts every base name in the ordered list, so the counts must be complete before a label
 * is asked for. The sections are then sorted by the labels the user will see, and the row writer
 * appends them to one vector in display order. The input lists are const, so a folder is copied
 * before it is sorted.
 */
#include "Presets/PresetMenuRows.h"

#include <algorithm>

namespace orvLAB::presets
{
namespace
{
using Entries = std::vector<PresetEntry>;

// Menu labels: the base name, prefixed with its folder where the name (any case) occurs
// more than once among the listed presets.
class MenuLabeller
{
public:
    MenuLabeller (const Entries& ordered, const juce::String& sep)
        : separator (sep)
    {
        // Counted in lower case, so "Bass/Lead" and "User/lead" both count towards "lead", which
        // reaches 2 and makes both labels carry a folder.
        for (const auto& e : ordered)
            ++counts[menuBaseLabel (e.id, separator).toLowerCase()];
    }

    juce::String labelFor (const PresetEntry& entry) const
    {
        const auto base = menuBaseLabel (entry.id, separator);
        const auto it = counts.find (base.toLowerCase());
        // A name missing from the ordered list counts as unique and stays unprefixed.
        if (it == counts.end() || it->second <= 1)
            return base;
        // With "/" as separator, "Bass/Lead" gives p = 4 and the label "Bass • Lead". An id
        // without a folder (p = -1), or one starting with the separator (p = 0), takes "Factory"
        // or "User" from its flag instead.
        const int p = separator.isEmpty() ? -1 : entry.id.indexOf (separator);
        const auto prefix = p > 0 ? entry.id.substring (0, p) : juce::String (entry.isFactory ? "Factory" : "User");
        return prefix + folderNameSeparator() + base;
    }

    void sortByLabel (Entries& entries) const
    {
        std::stable_sort (entries.begin(), entries.end(),
                          [this] (const PresetEntry& a, const PresetEntry& b) { return labelLess (a, b); });
    }

    // Pins the default preset ahead of the rest. When both or neither of two entries are the
    // default, their labels decide, which keeps the comparison a valid strict ordering for the
    // sort.
    void sortDefaultFirst (Entries& entries) const
    {
        std::stable_sort (entries.begin(), entries.end(), [this] (const PresetEntry& a, const PresetEntry& b)
        {
            const bool aDefault = a.id.equalsIgnoreCase (defaultPresetId);
            const bool bDefault = b.id.equalsIgnoreCase (defaultPresetId);
            return aDefault != bDefault ? aDefault : labelLess (a, b);
        });
    }

private:
    bool labelLess (const PresetEntry& a, const PresetEntry& b) const
    {
        // Compares the full labels, so a prefixed entry sorts under its folder: "Bass • Lead" goes
        // under B, not L.
        return naturalLess (labelFor (a).toLowerCase(), labelFor (b).toLowerCase());
    }

    juce::String separator;
    std::map<juce::String, int> counts;
};

// The map's keys are case-sensitive, so this walks them and takes the first match in map order.
// The pointer refers into the lists and is valid only as long as they are.
const Entries* firstFolderNamed (const PresetLists& lists, const char* name)
{
    for (const auto& [key, entries] : lists.folderEntries)
        if (key.equalsIgnoreCase (name))
            return &entries;
    return nullptr;
}

struct RowWriter
{
    std::vector<PopupRow>& rows;
    const MenuLabeller& labeller;
    const juce::String& currentId;

    // The id keeps the folder's own spelling because it is the key of the fold state; only the
    // caption is upper-cased.
    void header (const juce::String& key) { rows.push_back ({ PopupRowKind::header, key, key.toUpperCase(), false }); }

    void presets (const Entries& entries)
    {
        for (const auto& e : entries)
            rows.push_back ({ PopupRowKind::preset, e.id, labeller.labelFor (e), e.id.equalsIgnoreCase (currentId) });
    }

    void action (PopupRowKind kind) { rows.push_back ({ kind, {}, {}, false }); }
};
} // namespace

juce::String menuBaseLabel (const juce::String& id, const juce::String& separator)
{
    if (separator.isEmpty() || ! id.contains (separator))
        return id;
    return id.fromLastOccurrenceOf (separator, false, false);
}

std::vector<PopupRow> buildPresetMenuRows (const PresetLists& lists, const juce::String& currentId,
                                           const PresetMenuOptions& options)
{
    const MenuLabeller labeller (lists.orderedEntries, options.separator);
    std::vector<PopupRow> rows;
    rows.reserve (256);
    RowWriter write { rows, labeller, currentId };

    Entries rootFactory, rootUser;
    for (const auto& e : lists.rootEntries)
        (e.isFactory ? rootFactory : rootUser).push_back (e);
    labeller.sortDefaultFirst (rootFactory);
    labeller.sortByLabel (rootUser);

    juce::StringArray banks;
    // Left out in whatever case they are spelled, since both have sections of their own below.
    for (const auto& [key, entries] : lists.folderEntries)
        if (! key.equalsIgnoreCase ("Factory") && ! key.equalsIgnoreCase ("User"))
            banks.add (key);
    std::stable_sort (banks.begin(), banks.end(), bankNameOrder);

    const auto* factory = firstFolderNamed (lists, "Factory");
    // An existing Factory folder gets its header even when it holds no presets; without one, a
    // folder-less factory preset is enough.
    if (factory != nullptr || ! rootFactory.empty())
    {
        write.header ("Factory");
        write.presets (rootFactory);
        if (factory != nullptr)
        {
            auto sorted = *factory;
            labeller.sortDefaultFirst (sorted);
            write.presets (sorted);
        }
    }
    for (const auto& bank : banks)
    {
        write.header (bank);
        // The name came from this map's own keys, so at() finds it.
        auto sorted = lists.folderEntries.at (bank);
        labeller.sortByLabel (sorted);
        write.presets (sorted);
    }
    // Written even when there are no user presets, unlike the Factory header.
    write.header ("User");
    if (const auto* user = firstFolderNamed (lists, "User"))
    {
        auto sorted = *user;
        labeller.sortByLabel (sorted);
        write.presets (sorted);
    }
    write.presets (rootUser);

    write.action (PopupRowKind::separator);
    write.action (PopupRowKind::saveAction);
    write.action (PopupRowKind::deleteAction);
    if (options.withSelectUserIrs)
        write.action (PopupRowKind::selectUserIrsAction);
    if (options.withReloadDefaultIrs)
        write.action (PopupRowKind::reloadDefaultIrsAction);
    return rows;
}
} // namespace orvLAB::presets
