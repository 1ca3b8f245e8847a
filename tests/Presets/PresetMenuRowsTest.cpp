// The preset popup's rows: sections, order, labels and the current mark.
#include <gtest/gtest.h>

#include "Presets/PresetMenuRows.h"

using namespace orvLAB::presets;

namespace
{
// Turns preset lists into popup rows and compares the result as one line of text. listsOf() fills
// the lists by hand, without touching the disk, and keeps the order it is given, so any sorting
// seen in the rows is the work of buildPresetMenuRows(). describe() then flattens the rows; ids,
// which that text leaves out, are checked on the rows themselves.
PresetLists listsOf (std::initializer_list<PresetEntry> entries)
{
    PresetLists lists;
    for (const auto& e : entries)
    {
        // The key is the text before the first slash, so "Beta/B10" is filed under "Beta" in the
        // spelling given.
        lists.folderEntries[e.id.upToFirstOccurrenceOf ("/", false, false)].push_back (e);
        lists.orderedEntries.push_back (e);
    }
    return lists;
}

// Headers appear in brackets, the current preset with a leading "*" and the separator as "--". For
// example, "[USER]|*Mine|--" is the User header, its current preset and the separator. Ids are not
// shown.
juce::String describe (const std::vector<PopupRow>& rows)
{
    juce::StringArray parts;
    for (const auto& r : rows)
    {
        switch (r.kind)
        {
            case PopupRowKind::header: parts.add ("[" + r.label + "]"); break;
            case PopupRowKind::preset: parts.add ((r.isCurrent ? "*" : "") + r.label); break;
            case PopupRowKind::separator: parts.add ("--"); break;
            case PopupRowKind::saveAction: parts.add ("save"); break;
            case PopupRowKind::deleteAction: parts.add ("delete"); break;
            case PopupRowKind::selectUserIrsAction: parts.add ("irs"); break;
            case PopupRowKind::reloadDefaultIrsAction: parts.add ("reload"); break;
        }
    }
    return parts.joinIntoString ("|");
}

const juce::String bullet = folderNameSeparator();
} // namespace

TEST (PresetMenuRows, SectionsInOrderWithDefaultFirst)
{
    const auto lists = listsOf ({ { "Factory/Default", "Default", true }, { "Factory/Crunch", "Crunch", true },
                                  { "Factory/Ambient", "Ambient", true }, { "Zeta/Z1", "Z1", true },
                                  { "Beta/B10", "B10", true }, { "Beta/b2", "b2", true },
                                  { "User/Mine", "Mine", false } });
    // The input has Zeta before Beta and B10 before b2, so both the sections and the names have
    // been sorted here. "user/MINE" still marks "Mine", because the current id is matched ignoring
    // case.
    EXPECT_EQ (describe (buildPresetMenuRows (lists, "user/MINE", {})),
               "[FACTORY]|Default|Ambient|Crunch|[BETA]|b2|B10|[ZETA]|Z1|[USER]|*Mine|--|save|delete");

    // The two flags add the impulse response rows after "delete"; with the default options used
    // above, both are left out.
    const auto rows = buildPresetMenuRows (lists, "Factory/Default", { "/", true, true });
    EXPECT_EQ (rows.front().id, "Factory");
    // Row 4 follows the Factory header and its three presets. The label is upper case, but the id
    // keeps the folder's own spelling.
    EXPECT_EQ (rows[4].id, "Beta") << "a header's key is its folder";
    EXPECT_EQ (rows[1].id, "Factory/Default");
    EXPECT_TRUE (rows[1].isCurrent);
    EXPECT_TRUE (describe (rows).endsWith ("delete|irs|reload"));
}

TEST (PresetMenuRows, SharedNamesCarryTheirFolderIgnoringCase)
{
    const auto lists = listsOf ({ { "Factory/Default", "Default", true }, { "Factory/Lead", "Lead", true },
                                  { "Tavrenne/lead", "lead", true }, { "User/Lead", "Lead", false },
                                  { "User/Solo", "Solo", false } });
    // "Lead" and "lead" count as the same name, so each of the three gets its folder in front. The
    // prefix then moves the row: "Solo" comes before "User" plus "Lead" because S sorts before U,
    // although L alone would come before S.
    EXPECT_EQ (describe (buildPresetMenuRows (lists, "User/Solo", {})),
               "[FACTORY]|Default|Factory" + bullet + "Lead|[TAVRENNE]|Tavrenne" + bullet
                   + "lead|[USER]|*Solo|User" + bullet + "Lead|--|save|delete")
        << "rows sort by their labels, prefix included";
}

TEST (PresetMenuRows, LowerCaseFactoryFolderIsTheFactorySection)
{
    const auto lists = listsOf ({ { "factory/Zed", "Zed", true }, { "factory/Default", "Default", true } });
    // "x" matches no entry, so no row carries the current mark.
    const auto rows = buildPresetMenuRows (lists, "x", {});
    EXPECT_EQ (describe (rows), "[FACTORY]|Default|Zed|[USER]|--|save|delete");
    EXPECT_EQ (rows[1].id, "factory/Default");
}

TEST (PresetMenuRows, PlaceholderOnlyGivesTheFactoryDefaultAndAnEmptyUserSection)
{
    PresetLists lists;
    // Same shape as the result of a scan that found nothing: one root entry and no folders. The
    // builder still shows it under a Factory header, and User gets its header even without
    // presets.
    lists.rootEntries = { placeholderPresetEntry() };
    lists.orderedEntries = lists.rootEntries;
    EXPECT_EQ (describe (buildPresetMenuRows (lists, "Factory/Default", {})),
               "[FACTORY]|*Default|[USER]|--|save|delete");
}
