// Installation of the shipped presets, driven by a fixture resource table.
#include <gtest/gtest.h>

#include "Presets/ShippedPresets.h"
#include "Platform/Platform.h"
#include "TestHelpers.h"

using namespace orvLAB::presets;

namespace
{
// The name and data pointers handed out point into the strings held by `entries`, so they are good
// only while the table lives and until the next add(), which may move the vector's storage. Tests
// therefore finish adding before they install.
struct FakeTable final : ResourceTable
{
    struct Entry
    {
        std::string name, file, data;
    };
    std::vector<Entry> entries;

    void add (const std::string& file, const std::string& data)
    {
        // The lookup name is the file name with each non-alphanumeric character turned into an
        // underscore, so "Rock Beast.orv" is found as "Rock_Beast_orv". Tests that pass
        // "Default_orv" to the sync directly rely on this mapping.
        std::string name;
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold for bytes above 127.
        for (char c : file)
            name += std::isalnum ((unsigned char) c) ? c : '_';
        entries.push_back ({ name, file, data });
    }
    int getNumResources() const override { return (int) entries.size(); }
    const char* getResourceName (int i) const override { return entries[(size_t) i].name.c_str(); }
    const char* getOriginalFileName (const char* name) const override
    {
        // The first match wins, so two files whose names differ only in punctuation would both
        // resolve to the earlier entry.
        for (auto& e : entries)
            if (e.name == name)
                return e.file.c_str();
        return nullptr;
    }
    const char* getData (const char* name, int& size) const override
    {
        for (auto& e : entries)
            if (e.name == name)
            {
                size = (int) e.data.size();
                return e.data.data();
            }
        // An unknown name such as "No_Such_orv" ends here with null and size 0, so the caller's
        // size variable is set on both paths.
        size = 0;
        return nullptr;
    }
};

// The marker text lands in the `note` attribute, which gives each preset distinct bytes. Comparing
// a whole file with presetText() then shows which preset it holds. Line ends are bare line feeds,
// which matters wherever bytes are compared exactly.
std::string presetText (const char* marker)
{
    return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvVixAmpParameters presetSchemaVersion=\"2\" note=\"")
           + marker + "\">\n  <PARAM id=\"eq60\" value=\"1\"/>\n</OrvVixAmpParameters>\n";
}

// Three factory presets, two of the artist bank, one foreign document and an image.
FakeTable makeTable()
{
    FakeTable t;
    t.add ("Default.orv", presetText ("default"));
    t.add ("Rock Beast.orv", presetText ("rock"));
    t.add ("80s Banger.orv", presetText ("80s"));
    // These names carry no folder, yet the TQ pair is expected in the Tavrenne bank and the three
    // above in Factory, so the bank has to follow from the file name alone.
    t.add ("TQ Crunch.orv", presetText ("tq crunch"));
    t.add ("TQ Open chords.orv", presetText ("tq open"));
    t.add ("Foreign.orv", "<OtherRoot/>");
    t.add ("logo.png", "PNG");
    return t;
}

// Writes bytes exactly (juce::File::replaceWithText would turn line feeds into CR LF).
void writeBytes (const juce::File& f, const std::string& bytes)
{
    // Creates the folder first, so a test can name a file in a folder that is not there yet.
    f.getParentDirectory().createDirectory();
    f.replaceWithData (bytes.data(), bytes.size());
}

// createTempFile only picks an unused name and creates nothing, so a test starts without a root
// folder and makes one itself where it needs it. The destructor removes the tree even when a fatal
// assertion leaves the test early.
struct Root
{
    Root() : root (juce::File::createTempFile ("orv-install")) {}
    ~Root() { root.deleteRecursively(); }
    juce::File at (const char* p) const { return root.getChildFile (p); }
    juce::File root;
};

// Builds the list and installs from the same table on each call. Calling it twice on one root
// therefore compares the folder with an unchanged shipped set.
void install (const juce::File& root, const FakeTable& table)
{
    installShippedPresets (root, "OrvVixAmpParameters", buildShippedPresetList ("OrvVixAmpParameters", table), table);
}

// The marker's exact contents after a complete run: one "bank/file" line for each installed
// preset, in list order. The last line ends in a line feed too, and tests depend on that when they
// append further lines to it.
const char* const expectedMarker = "Factory/80s Banger.orv\nFactory/Default.orv\nFactory/Rock Beast.orv\n"
                                   "Tavrenne/TQ Crunch.orv\nTavrenne/TQ Open chords.orv\n";
} // namespace

TEST (ShippedPresets, ListIsSortedByBankThenName)
{
    auto table = makeTable();
    // With the backslash read as a separator, this is Factory/Default.orv again, which the table
    // already yields from "Default.orv". The list must show that pair once.
    table.add ("Factory\\Default.orv", presetText ("duplicate by bank and name"));
    // Only the first folder names the bank and the middle one is dropped, so this becomes
    // Extra/Named.orv.
    table.add ("Extra/Sub/Named.orv", presetText ("bank from path"));
    const auto list = buildShippedPresetList ("OrvVixAmpParameters", table);
    juce::StringArray seen;
    for (auto& p : list)
        seen.add (p.bank + "/" + p.fileName);
    // Nine table entries give six presets: the repeated Default, the foreign document and the
    // image drop out. Within Factory the digit sorts ahead of the letters, so "80s Banger" comes
    // first.
    EXPECT_EQ (seen.joinIntoString (","), "Extra/Named.orv,Factory/80s Banger.orv,Factory/Default.orv,"
                                          "Factory/Rock Beast.orv,Tavrenne/TQ Crunch.orv,Tavrenne/TQ Open chords.orv");
}

TEST (ShippedPresets, EmptyRootGetsEveryPresetAndTheMarker)
{
    Root r;
    const auto table = makeTable();
    install (r.root, table);

    EXPECT_EQ (r.at ("Factory/Default.orv").loadFileAsString(), juce::String (presetText ("default")));
    EXPECT_EQ (r.at ("Tavrenne/TQ Open chords.orv").loadFileAsString(), juce::String (presetText ("tq open")));
    EXPECT_FALSE (r.at ("Factory/Foreign.orv").exists()) << "a document of another root is not shipped";
    EXPECT_EQ (r.at (shippedMarkerFileName).loadFileAsString(), expectedMarker);
    EXPECT_FALSE (lastShippedInstallFailed());
    EXPECT_FALSE (r.at ("User").exists()) << "the installer never writes into User";

    // Nothing but the presets and the marker: no temporary files left behind.
    EXPECT_EQ (r.root.findChildFiles (juce::File::findFiles, true, "*").size(), 6);
}

TEST (ShippedPresets, EditsAreUndoneAndUserFilesSurvive)
{
    Root r;
    const auto table = makeTable();
    install (r.root, table);

    r.at ("Factory/Default.orv").replaceWithText ("edited");
    // One shipped file is changed and another removed, so the second run has to repair both kinds
    // of damage.
    r.at ("Tavrenne/TQ Crunch.orv").deleteFile();
    r.at ("User").createDirectory();
    r.at ("User/Mine.orv").replaceWithText ("mine");
    // This file sits in a shipped bank but appears in neither the list nor the marker, so the
    // installer has no ground to remove it.
    r.at ("Factory/My Addition.orv").replaceWithText ("added");

    // Files whose bytes already match are not rewritten.
    const auto old = juce::Time (2001, 1, 1, 0, 0);
    // The old time acts as a witness: writing the file again would give it a current time, even
    // with equal bytes.
    r.at ("Factory/Rock Beast.orv").setLastModificationTime (old);

    install (r.root, table);
    EXPECT_EQ (r.at ("Factory/Default.orv").loadFileAsString(), juce::String (presetText ("default")));
    EXPECT_TRUE (r.at ("Tavrenne/TQ Crunch.orv").existsAsFile());
    EXPECT_EQ (r.at ("User/Mine.orv").loadFileAsString(), "mine");
    EXPECT_EQ (r.at ("Factory/My Addition.orv").loadFileAsString(), "added");
    EXPECT_EQ (r.at ("Factory/Rock Beast.orv").getLastModificationTime(), old);
    EXPECT_FALSE (lastShippedInstallFailed());
}

TEST (ShippedPresets, OnlyExactStrayCopiesAreMovedOrDeleted)
{
    Root r;
    const auto table = makeTable();
    r.root.createDirectory();
    // Misc is not a shipped bank. It shows that stray copies are also found one folder below the
    // root.
    r.at ("Misc").createDirectory();
    r.at ("user").createDirectory();

    writeBytes (r.at ("Rock Beast.orv"), presetText ("rock"));       // exact copy: moves into Factory
    writeBytes (r.at ("Misc/Default.orv"), presetText ("default"));  // exact copy: moves (bank lacks it first)
    // The name matches a shipped preset but the bytes do not, and the match on bytes is what
    // decides.
    r.at ("Misc/TQ Crunch.orv").replaceWithText ("my own TQ Crunch");    // the user's: stays
    r.at ("80s Banger.orv").replaceWithText ("my own 80s");              // the user's: stays
    writeBytes (r.at ("user/Default.orv"), presetText ("default"));  // any case of User: never touched

    install (r.root, table);
    EXPECT_FALSE (r.at ("Rock Beast.orv").exists());
    EXPECT_FALSE (r.at ("Misc/Default.orv").exists());
    EXPECT_EQ (r.at ("Misc/TQ Crunch.orv").loadFileAsString(), "my own TQ Crunch");
    EXPECT_EQ (r.at ("80s Banger.orv").loadFileAsString(), "my own 80s");
    EXPECT_TRUE (r.at ("user/Default.orv").existsAsFile());
    EXPECT_EQ (r.at ("Factory/Rock Beast.orv").loadFileAsString(), juce::String (presetText ("rock")));

    // A second exact copy appearing later is deleted, since the bank now has the file.
    writeBytes (r.at ("Misc/Rock Beast.orv"), presetText ("rock"));
    install (r.root, table);
    EXPECT_FALSE (r.at ("Misc/Rock Beast.orv").exists());
}

TEST (ShippedPresets, MarkerLinesDeleteOnlyFormerlyShippedBankFiles)
{
    Root r;
    const auto table = makeTable();
    install (r.root, table);

    // The text matches no shipped preset. A marker line naming a file in a shipped bank is enough
    // for removal, whatever the file now contains.
    r.at ("Factory/Retired.orv").replaceWithText ("old shipped");
    r.at ("Tavrenne/TQ Gone.orv").replaceWithText ("old shipped");
    r.at ("User").createDirectory();
    r.at ("User/Keep.orv").replaceWithText ("user");
    r.at ("Misc").createDirectory();
    r.at ("Misc/Keep.orv").replaceWithText ("user");
    r.at ("Factory/Sub").createDirectory();
    // Only the first two appended lines may delete anything. The others name User in two
    // spellings, a folder that is not a shipped bank, a path climbing out of Factory, an absolute
    // path and a directory, and each must be passed over.
    writeBytes (r.at (shippedMarkerFileName), std::string (expectedMarker)
                                                  + "Factory/Retired.orv\nTavrenne/TQ Gone.orv\nUser/Keep.orv\n"
                                                    "user/Keep.orv\nMisc/Keep.orv\nFactory/../Misc/Keep.orv\n/etc/passwd\n"
                                                    "Factory/Sub\n");
    install (r.root, table);

    EXPECT_FALSE (r.at ("Factory/Retired.orv").exists());
    EXPECT_FALSE (r.at ("Tavrenne/TQ Gone.orv").exists());
    EXPECT_TRUE (r.at ("User/Keep.orv").existsAsFile());
    EXPECT_TRUE (r.at ("Misc/Keep.orv").existsAsFile());
    EXPECT_TRUE (r.at ("Factory/Sub").isDirectory());
    // The marker is written anew from the current list, so the appended lines vanish, including
    // those that were not acted on.
    EXPECT_EQ (r.at (shippedMarkerFileName).loadFileAsString(), expectedMarker);
}

TEST (ShippedPresets, MissingResourceDeletesNothingAndKeepsTheMarker)
{
    Root r;
    auto table = makeTable();
    install (r.root, table);
    r.at ("Factory/Retired.orv").replaceWithText ("old");
    const auto marker = std::string (expectedMarker) + "Factory/Retired.orv\n";
    // Listing the retired file sets up a deletion that a complete run would carry out.
    writeBytes (r.at (shippedMarkerFileName), marker);

    // The first resource exists and the second does not, which gives exactly one missing. The
    // short list also leaves out four presets that the marker names, so a run that went on to
    // delete would remove those too.
    std::vector<ShippedFile> files { { "Default_orv", "Factory/Default.orv" }, { "No_Such_orv", "Factory/Nope.orv" } };
    const auto result = syncShippedPresetFiles (r.root, files, table);
    EXPECT_EQ (result.missing, 1);
    EXPECT_FALSE (result.markerWritten);
    EXPECT_TRUE (lastShippedInstallFailed());
    // An incomplete run skips deletion and leaves the old marker as it was. The line for the
    // retired file thus survives until the complete run below acts on it.
    EXPECT_TRUE (r.at ("Factory/Retired.orv").existsAsFile());
    EXPECT_EQ (r.at (shippedMarkerFileName).loadFileAsString(), juce::String (marker));

    install (r.root, table);
    EXPECT_FALSE (lastShippedInstallFailed()) << "the next clean run clears the warning";
    EXPECT_FALSE (r.at ("Factory/Retired.orv").exists());
}

TEST (ShippedPresets, UnwritableTargetIsAFailureAndLeavesNoTemporaryFile)
{
    Root r;
    const auto table = makeTable();
    r.at ("Factory/Default.orv").createDirectory(); // a folder is never replaced by a file
    // The file inside makes the folder non-empty, so replacing the folder would lose something the
    // test can check.
    r.at ("Factory/Default.orv/inside.txt").create();
    install (r.root, table);
    EXPECT_TRUE (lastShippedInstallFailed());
    // Without a marker, no later run can take this incomplete state for a finished one.
    EXPECT_FALSE (r.at (shippedMarkerFileName).exists());
    // One failing target does not stop the others from being installed.
    EXPECT_TRUE (r.at ("Factory/Rock Beast.orv").existsAsFile());
    EXPECT_TRUE (r.at ("Factory/Default.orv/inside.txt").existsAsFile());
    // Looks at files directly in Factory, so the folder named Default.orv is not among them. A
    // temporary file would show by its ending or a leading dot.
    for (auto& f : r.at ("Factory").findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_TRUE (f.getFileName().endsWith (".orv") && ! f.getFileName().startsWithChar ('.')) << f.getFileName();
}

TEST (ShippedPresets, InvalidSyncPathsCountAsFailures)
{
    Root r;
    const auto table = makeTable();
    r.root.createDirectory();
    // All five entries name a resource that exists, so any failure comes from the path. Refused
    // are the User bank, a parent step, a path without a bank and a drive letter. The last one
    // normalises to Factory/Default.orv and is accepted, hence four failures.
    std::vector<ShippedFile> files { { "Default_orv", "User/Default.orv" }, { "Default_orv", "../Default.orv" },
                                     { "Default_orv", "Default.orv" },      { "Default_orv", "C:/Default.orv" },
                                     { "Default_orv", "\\\\Factory//Default.orv" } };
    const auto result = syncShippedPresetFiles (r.root, files, table);
    EXPECT_EQ (result.failed, 4);
    EXPECT_FALSE (r.at ("User").exists());
    EXPECT_TRUE (r.at ("Factory/Default.orv").existsAsFile()) << "leading separators are dropped, doubled ones collapsed";
}

TEST (ShippedPresets, HelperRules)
{
    EXPECT_EQ (bankNameFromPath (" /Factory/Sub/x.orv "), "Factory");
    EXPECT_EQ (bankNameFromPath ("\\\\Tavrenne\\"), "Tavrenne");
    EXPECT_EQ (bankNameFromPath ("Solo"), "Solo");
    // Normalising twice checks that a path already in normal form passes through unchanged.
    EXPECT_EQ (normaliseShippedPath (normaliseShippedPath (" //Factory///x.orv")), "Factory/x.orv");
    EXPECT_TRUE (xmlRootTagMatches (presetText ("x").data(), (int) presetText ("x").size(), "OrvVixAmpParameters"));
    // The text is 22 characters long and differs from the expected root only in case, so the
    // comparison is case-sensitive.
    EXPECT_FALSE (xmlRootTagMatches ("<orvvixampparameters/>", 22, "OrvVixAmpParameters"));
    EXPECT_FALSE (xmlRootTagMatches (nullptr, 0, "OrvVixAmpParameters"));
    EXPECT_EQ (artistBankFileNames().size(), 11);
}

TEST (ShippedPresets, NoDataFolderMeansNoInstall)
{
    testutil::ScopedAppDataFolder appData;
    {
        // The inner scope destroys this processor before the environment changes below.
        OrvVixAmpAudioProcessor p;
        p.installShippedPresetsNow();
        EXPECT_TRUE (p.getPresetRootFolder().isAChildOf (appData.folder));
    }
    const char* saved = std::getenv ("XDG_CONFIG_HOME");
    // Copied into a string because the pointer from getenv may stop being valid once setenv or
    // unsetenv runs.
    const std::string keepXdg = saved != nullptr ? saved : "";
    const char* home = std::getenv ("HOME");
    const std::string keepHome = home != nullptr ? home : "";
    orv::platform::setAppDataFolderOverride ({});
    unsetenv ("XDG_CONFIG_HOME");
    // With no override, no XDG_CONFIG_HOME and a relative HOME, there is no absolute folder left
    // to derive the data path from.
    setenv ("HOME", "relative/home", 1);
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        OrvVixAmpAudioProcessor p;
        EXPECT_EQ (p.getPresetRootFolder(), juce::File());
        p.installShippedPresetsNow();
        EXPECT_FALSE (p.loadDefaultPresetOnce());
        // A relative path would resolve against the working directory, so these two checks catch a
        // folder created there by mistake.
        EXPECT_FALSE (cwd.getChildFile ("relative").exists());
        EXPECT_FALSE (cwd.getChildFile ("orvLAB").exists());
    }
    if (! keepXdg.empty())
        setenv ("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
    setenv ("HOME", keepHome.c_str(), 1);
}
