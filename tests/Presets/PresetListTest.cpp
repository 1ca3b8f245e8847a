// The preset folder scan: which presets are listed, in which order, and the current id.
#include <gtest/gtest.h>

#include "Presets/PresetIds.h"
#include "Presets/PresetList.h"
#include "TestHelpers.h"

using namespace orvLAB::presets;

namespace
{
// Scans a real temporary preset folder and checks which presets are listed, how they are grouped
// and sorted, and what becomes of the current id. A test creates files with add(), then calls
// scan() or orderedIds(), which read the folder afresh on each call. The current id goes in and
// out by reference: the scan keeps it if it is listed and otherwise replaces it, so tests set it
// again before each scan that depends on it.
struct ScanFixture : ::testing::Test
{
    // Must stay above root: members are initialised in declaration order, and root is built from
    // this folder.
    testutil::ScopedAppDataFolder temp;
    juce::File root = temp.folder.getChildFile ("Presets");

    void add (std::initializer_list<const char*> paths)
    {
        for (auto* p : paths)
        {
            const auto f = root.getChildFile (p);
            f.getParentDirectory().createDirectory();
            // A failed ASSERT returns from add() only; the calling test still goes on to its own
            // checks.
            ASSERT_TRUE (f.replaceWithText ("x"));
        }
    }

    PresetLists scan (juce::String& current) const
    {
        return scanPresetLists (root, ".orv", "/", [] (const juce::String& id) { return isFactoryPreset (id); },
                                current);
    }

    // Takes the id by value, so a replacement made by the scan stays in here and does not reach
    // the caller.
    juce::StringArray orderedIds (juce::String current = defaultPresetId) const
    {
        juce::StringArray ids;
        for (const auto& e : scan (current).orderedEntries)
            ids.add (e.id);
        return ids;
    }
};
} // namespace

TEST_F (ScanFixture, FactoryFirstWithDefaultPinnedThenBanksThenUserLast)
{
    add ({ "Tavrenne/TQ Hands.orv", "User/Mine.orv", "Factory/Crunch.orv", "Factory/Default.orv",
           "Factory/Ambient Wash.orv", "Ambient/Pad.orv", "Factory/readme.txt", "Notes/only.txt" });
    // "Default" comes before "Ambient Wash" although it sorts after it, because it is pinned to
    // the top of Factory. The banks Ambient and Tavrenne follow by name, and User closes the list.
    EXPECT_EQ (orderedIds(), juce::StringArray ({ "Factory/Default", "Factory/Ambient Wash", "Factory/Crunch",
                                                  "Ambient/Pad", "Tavrenne/TQ Hands", "User/Mine" }));

    juce::String current = defaultPresetId;
    const auto lists = scan (current);
    EXPECT_EQ (lists.folderEntries.count ("Notes"), 0u) << "a folder without presets is no key";
    EXPECT_TRUE (lists.rootEntries.empty());
    EXPECT_TRUE (lists.folderEntries.at ("Tavrenne").front().isFactory);
    EXPECT_FALSE (lists.folderEntries.at ("User").front().isFactory);
    EXPECT_EQ (lists.folderEntries.at ("Ambient").front().name, "Pad");
}

TEST_F (ScanFixture, NamesInNaturalOrderIgnoringCase)
{
    add ({ "User/Lead 10.orv", "User/lead 2.orv", "User/Lead 1.orv", "User/b.ORV", "User/A.orv" });
    // Digits compare as numbers, so "lead 2" comes before "Lead 10", where a plain text sort would
    // put "10" first. The listed names keep the case they have on disk.
    EXPECT_EQ (orderedIds(),
               juce::StringArray ({ "User/A", "User/b", "User/Lead 1", "User/lead 2", "User/Lead 10" }));
}

TEST_F (ScanFixture, LowerCaseFactoryAndUserFoldersKeepTheirPlaces)
{
    add ({ "user/Mine.orv", "factory/Zed.orv", "factory/Default.orv", "Tavrenne/TQ Hands.orv" });
    EXPECT_EQ (orderedIds(),
               juce::StringArray ({ "factory/Default", "factory/Zed", "Tavrenne/TQ Hands", "user/Mine" }));
}

TEST_F (ScanFixture, OnlyPresetFilesOfTheTwoLevelsAreListed)
{
    // Two of these survive. "x.orv.bak" has the wrong ending, "Deep" lies one level too deep and
    // "Loose" lies directly in the root. The spaces around " Padded " are dropped from the id.
    add ({ "User/Shout.ORV", "User/x.orv.bak", "User/Deeper/Deep.orv", "Loose.orv", " Padded /Tone.orv" });
    EXPECT_EQ (orderedIds(), juce::StringArray ({ "Padded/Tone", "User/Shout" }));
}

TEST_F (ScanFixture, PlaceholderWhenNothingIsListed)
{
    auto expectPlaceholderOnly = [this] (const char* what)
    {
        // Starts from an id that is not listed, so that its replacement by the placeholder's id
        // can be seen.
        juce::String current = "User/Gone";
        const auto lists = scan (current);
        ASSERT_EQ (lists.orderedEntries.size(), 1u) << what;
        EXPECT_EQ (lists.orderedEntries[0].id, "Factory/Default") << what;
        EXPECT_EQ (lists.orderedEntries[0].name, "Default") << what;
        EXPECT_TRUE (lists.orderedEntries[0].isFactory) << what;
        // The placeholder belongs to no scanned folder: it is held in rootEntries, and
        // folderEntries stays empty.
        ASSERT_EQ (lists.rootEntries.size(), 1u) << what;
        EXPECT_TRUE (lists.folderEntries.empty()) << what;
        EXPECT_EQ (current, "Factory/Default") << what;
    };
    expectPlaceholderOnly ("no root");
    // The steps build on each other: the root is missing at first, then a plain file takes its
    // path, and that file has to go before add() can create a folder there.
    root.getParentDirectory().createDirectory();
    ASSERT_TRUE (root.replaceWithText ("a file"));
    expectPlaceholderOnly ("root is a file");
    root.deleteFile();
    add ({ "User/notes.txt" });
    expectPlaceholderOnly ("no presets");

    juce::String current = "User/x";
    // With an empty root there is nothing to classify, so the scan gets by with a null factory
    // test.
    const auto noRoot = scanPresetLists ({}, ".orv", "/", nullptr, current);
    EXPECT_EQ (noRoot.orderedEntries.size(), 1u);
}

TEST_F (ScanFixture, CurrentIdKeptIgnoringCaseElseTheFirstEntry)
{
    add ({ "Factory/Default.orv", "User/Lead.orv" });
    // Matches "User/Lead" when case is ignored. The caller's spelling is kept rather than replaced
    // by the one on disk.
    juce::String current = "user/LEAD";
    scan (current);
    EXPECT_EQ (current, "user/LEAD") << "kept unchanged";

    current = "User/Deleted";
    scan (current);
    EXPECT_EQ (current, "Factory/Default");

    // With "Factory/Default" gone, the fallback has to come from what is really listed.
    root.getChildFile ("Factory").deleteRecursively();
    current = "User/Deleted";
    scan (current);
    EXPECT_EQ (current, "User/Lead") << "the first listed entry, not a missing default";
}

TEST_F (ScanFixture, FactoryTestDecidesTheFlag)
{
    add ({ "User/Lead.orv", "Factory/Default.orv" });
    juce::String current;
    // This test answers the opposite of the usual one, which shows that isFactory comes from the
    // callback and not from the folder's name.
    const auto lists = scanPresetLists (root, ".orv", "/", [] (const juce::String& id) { return id.startsWith ("User"); },
                                        current);
    EXPECT_TRUE (lists.folderEntries.at ("User").front().isFactory);
    EXPECT_FALSE (lists.folderEntries.at ("Factory").front().isFactory);
}
