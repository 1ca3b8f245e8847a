// Typed preset names, the id lister, the splitter and the names the bar shows.
#include <gtest/gtest.h>

#include "Presets/PresetNames.h"
#include "TestHelpers.h"

using namespace orvLAB::presets;

namespace
{
// Checks how typed names are cleaned, how ids are listed from disk and split into folder and name,
// and when a shown name needs its folder in front. Cleaning and splitting run through tables, in
// which an empty expected name means that the input is refused. The listing tests work on real
// temporary folders, while the display names are worked out from entries written by hand.
juce::String repeated (const juce::String& s, int n)
{
    juce::String r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Needed for text outside ASCII: the plain juce::String constructor expects ASCII, so the escaped
// bytes have to be decoded explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

void touch (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE (f.replaceWithText ("x"));
}
} // namespace

TEST (PresetNames, SanitiserTable)
{
    const auto seventy = repeated ("abcdefghij", 7);
    struct Case
    {
        // Held as juce::String rather than const char*, because several rows are put together at
        // run time.
        juce::String typed, expected; // expected empty: refused
    } cases[] = {
        { "  My Preset.ORV ", "My Preset" },
        { "a / b", "a b" },
        { "a\tb", "a b" },
        { "a \\:*?\"<>| b", "a b" },
        { juce::String ("a") + juce::String::charToString (1) + "b", "a b" },
        { "Lead...", "Lead" },
        { "Lead. . .", "Lead" },
        { "x.orv.orv", "x.orv" }, // one ending only
        { "", "" },
        { "     ", "" },
        { ".", "" },
        { "..", "" },
        { "...", "" },
        { "CON", "" },
        { "con", "" },
        { "CON.txt", "" },
        { "NUL ", "" },
        { "LPT9", "" },
        { "Aux.orv", "" },
        { "v1..2", "" }, // preset ids refuse ".."
        { "a/../b", "" },
        { "COM10", "COM10" },
        { "CONX", "CONX" },
        { "LPT0", "LPT0" },
        { ".hidden", ".hidden" },
        { seventy, seventy.substring (0, 64) },
        { repeated ("a", 63) + " tail", repeated ("a", 63) },
        { repeated ("a", 63) + ".tail", repeated ("a", 63) + "." },
        { repeated (utf8 ("\xd0\x96"), 70), repeated (utf8 ("\xd0\x96"), 64) }, // one Cyrillic letter each
    };
    // Forbidden characters and the spaces around them shrink to one space. Device names are
    // refused with an ending too: "Aux.orv" loses ".orv" and leaves "Aux", while "COM10" and
    // "LPT0" pass. Names are cut to 64 characters. A space left last by the cut is dropped, giving
    // 63 letters for "... tail", but a dot left last by the cut stays.
    for (const auto& c : cases)
        EXPECT_EQ (sanitisePresetName (c.typed), c.expected) << c.typed;
}

TEST (PresetNames, LongNamesStayWithinTheFileNameLimitOnWholeCharacters)
{
    const auto fourByte = utf8 ("\xf0\xa0\x80\x80"); // a CJK letter outside the BMP
    const auto name = sanitisePresetName (repeated (fourByte, 64));
    // Here the byte limit applies before the limit of 64 characters: 64 letters of 4 bytes make
    // 256 bytes, and 200 / 4 leaves 50 letters.
    EXPECT_EQ (name, repeated (fourByte, maxPresetNameBytes / 4));

    const auto mixed = sanitisePresetName ("a" + repeated (fourByte, 63));
    EXPECT_EQ (mixed, "a" + repeated (fourByte, 49)); // 197 bytes: a 50th letter would pass 200
    // A cut in the middle of a letter would leave a broken sequence at the end. The bound of 1000
    // is well above the name's 197 bytes, so the check reaches its end.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (mixed.toRawUTF8(), 1000));
}

TEST (PresetNames, ListerTakesTwoLevelsOnly)
{
    testutil::ScopedAppDataFolder temp;
    const auto root = temp.folder.getChildFile ("Presets");
    touch (root.getChildFile ("User/Lead.ORV"));
    touch (root.getChildFile ("User/x.orv.bak"));
    touch (root.getChildFile ("User/.orv"));
    touch (root.getChildFile ("User/Sub/Deep.orv"));
    touch (root.getChildFile ("Top.orv"));
    touch (root.getChildFile (" Spaced /A.orv"));
    touch (root.getChildFile ("   /Blank.orv"));
    touch (temp.folder.getChildFile ("Elsewhere/Linked.orv"));
    // A linked folder directly under the root is followed like a real one, which gives
    // "Bank/Linked".
    ASSERT_TRUE (temp.folder.getChildFile ("Elsewhere").createSymbolicLink (root.getChildFile ("Bank"), true));
    // Leads from "User" back to the root. A lister that went deeper would go round in circles;
    // with two levels the link adds nothing.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("User/Loop"), true));

    juce::StringArray ids;
    listPresetIds (root, ".orv", ids);
    // The order in which a directory is read is not fixed, so the ids are sorted before the
    // comparison. The sort is case-sensitive, and "." comes before "L", which puts "User/.orv"
    // ahead of "User/Lead".
    ids.sort (false);
    EXPECT_EQ (ids, juce::StringArray ({ "Bank/Linked", "Spaced/A", "User/.orv", "User/Lead" }));

    juce::StringArray none;
    // A root that is a file and a root that is empty both leave the list as it was.
    listPresetIds (root.getChildFile ("User/Lead.ORV"), ".orv", none);
    listPresetIds (juce::File(), ".orv", none);
    EXPECT_TRUE (none.isEmpty());
}

TEST (PresetNames, ListerStopsAtItsCaps)
{
    testutil::ScopedAppDataFolder temp;
    const auto root = temp.folder.getChildFile ("Presets");
    const auto big = root.getChildFile ("Big");
    big.createDirectory();
    // Both loops go 20 past their cap, so a lister without caps would fail the upper bounds below.
    // create() also makes the missing parent folders.
    for (int i = 0; i < maxEntriesPerFolder + 20; ++i)
        big.getChildFile ("p" + juce::String (i) + ".orv").create();
    for (int i = 0; i < maxListedFolders + 20; ++i)
        root.getChildFile ("f" + juce::String (i)).getChildFile ("a.orv").create();

    juce::StringArray ids;
    listPresetIds (root, ".orv", ids);
    int fromBig = 0;
    for (const auto& id : ids)
        fromBig += id.startsWith ("Big/") ? 1 : 0;
    // Only an upper bound: folders come in no fixed order, so "Big" may lie beyond the folder cap
    // and add no ids at all.
    EXPECT_LE (fromBig, maxEntriesPerFolder);
    EXPECT_LE (ids.size() - fromBig, maxListedFolders);
    EXPECT_GE (ids.size() - fromBig, maxListedFolders - 1); // "Big" may take one of the folder places
}

TEST (PresetNames, Splitter)
{
    struct Case
    {
        const char* id;
        const char* separator;
        bool ok;
        const char* folder;
        const char* name;
    } cases[] = {
        { "Factory/Default", "/", true, "Factory", "Default" },
        { "User/Live/Set 1", "/", true, "User", "Set 1" },
        { "/User/x", "/", false, "", "" },
        { "User/", "/", false, "", "" },
        { "Lead", "/", false, "", "" },
        { "a//b", "/", true, "a", "b" },
        { "Factory/Default", "", false, "", "" },
    };
    for (const auto& c : cases)
    {
        juce::String folder, name;
        // The folder is the first part and the name the last, so "User/Live/Set 1" gives "User"
        // and "Set 1", and "Live" is dropped. An id with an empty first or last part is refused,
        // and so is an empty separator.
        EXPECT_EQ (splitPresetId (c.id, c.separator, folder, name), c.ok) << c.id;
        // After a refusal the two outputs are left unchecked, so the empty strings in those rows
        // promise nothing about them.
        if (c.ok)
        {
            EXPECT_EQ (folder, c.folder) << c.id;
            EXPECT_EQ (name, c.name) << c.id;
        }
    }
    EXPECT_EQ (folderLabelFor ("Tavrenne/TQ Hands", "/"), "Tavrenne");
    // An id without a folder is labelled "User", the folder in which such an id is looked up.
    EXPECT_EQ (folderLabelFor ("Loose", "/"), "User");
}

TEST (PresetNames, DisplayNamesArePrefixedOnlyWhenAmbiguous)
{
    const std::vector<PresetEntry> both { { "Factory/Lead", "Lead", true }, { "User/lead", "lead", false } };
    const std::vector<PresetEntry> one { { "Factory/Crunch", "Crunch", true }, { "User/Lead", "Lead", false } };
    const auto bullet = folderNameSeparator();
    EXPECT_EQ (bullet, utf8 (" \xe2\x80\xa2 "));

    EXPECT_EQ (displayNameFor ("User/lead", both, "/"), "User" + bullet + "lead");
    EXPECT_EQ (displayNameFor ("Factory/Lead", both, "/"), "Factory" + bullet + "Lead");
    EXPECT_EQ (displayNameFor ("User/Lead", one, "/"), "Lead");
    EXPECT_EQ (displayNameFor ("Other/Lead", one, "/"), "Lead") << "an unlisted id needs two listed namesakes";
    // The missing folder is filled in as "User", and the name keeps the spelling of the id asked
    // for, "Lead", rather than the listed "lead".
    EXPECT_EQ (displayNameFor ("Lead", both, "/"), "User" + bullet + "Lead");
    // With nothing listed, the name still comes from the id itself.
    EXPECT_EQ (displayNameFor ("Factory/Default", {}, "/"), "Default");
}
