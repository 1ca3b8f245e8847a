// Saves and deletes under failing steps, races and links: nothing is lost, half-written,
// written outside the User folder or reported as done when it is not.
#include <gtest/gtest.h>

#include "Presets/AtomicFiles.h"
#include "Presets/PresetFiles.h"
#include "FolderState.h"
#include "TestHelpers.h"

using namespace orvLAB::presets;
using presettest::folderState;

namespace
{
// Everything lives in one temporary app-data folder: the preset root with its User folder, and a
// sibling Outside folder that stands for files the preset code must not touch.
struct FileSafetyFixture : ::testing::Test
{
    // Must stay the first member: members are built in declaration order, and the initialisers of
    // the paths below read temp.folder.
    testutil::ScopedAppDataFolder temp;
    juce::File root = temp.folder.getChildFile ("Presets");
    juce::File user = root.getChildFile ("User");
    juce::File outside = temp.folder.getChildFile ("Outside");
    OrvVixAmpAudioProcessor processor;

    FileSafetyFixture()
    {
        user.createDirectory();
        outside.createDirectory();
    }
    // The hook is set through a free function and is not tied to this object, so it is cleared
    // here. This also runs when an ASSERT leaves a test early; otherwise the next test would start
    // with a fault still set.
    ~FileSafetyFixture() override { setFileFaultHook (nullptr); }

    bool save (const juce::String& id, bool overwrite)
    {
        return savePreset (processor, root, id, overwrite, userIrSlotsFromProcessor (processor));
    }
};
} // namespace

TEST_F (FileSafetyFixture, AFailingStepLeavesTheOldBytesAndNoTemporary)
{
    ASSERT_TRUE (user.getChildFile ("Tone.orv").replaceWithText ("old bytes"));
    const auto before = folderState (user);
    // Each step is failed twice, once replacing an existing file and once writing a new name.
    // Comparing the whole listing also catches a temporary or a "Fresh.orv" left behind.
    for (auto step : { FileStep::openTemporary, FileStep::writeData, FileStep::flushData, FileStep::renameIntoPlace })
    {
        setFileFaultHook ([step] (FileStep s, const juce::File&) { return s == step; });
        EXPECT_FALSE (save ("User/Tone", true)) << (int) step;
        EXPECT_EQ (folderState (user), before) << (int) step;
        EXPECT_FALSE (save ("User/Fresh", false)) << (int) step;
        EXPECT_EQ (folderState (user), before) << (int) step;
    }
    setFileFaultHook (nullptr);
    // The same save now succeeds, so the failures above came from the hook and not from the id or
    // the folder.
    EXPECT_TRUE (save ("User/Tone", true));
}

TEST_F (FileSafetyFixture, AFolderThatCannotBeMadeFailsTheSave)
{
    setFileFaultHook ([] (FileStep s, const juce::File&) { return s == FileStep::createFolder; });
    // User exists here, so the folder that cannot be made is the subfolder Live. After the
    // deletion below it is User itself.
    EXPECT_FALSE (save ("User/Live/Set 1", false));
    user.deleteRecursively();
    EXPECT_FALSE (save ("User/Set 1", false));
    EXPECT_FALSE (root.getChildFile ("User").exists());
}

TEST_F (FileSafetyFixture, WithoutTheFlagAFileThatAppearsMeanwhileIsKept)
{
    const auto target = user.getChildFile ("Race.orv");
    // The hook serves as the other program: just before the rename it writes the target, then
    // returns false so that the step goes on. A check made at the start of the save would miss
    // this file; the rename itself has to refuse a taken name.
    setFileFaultHook ([target] (FileStep s, const juce::File& f)
    {
        if (s == FileStep::renameIntoPlace && f == target)
            target.replaceWithText ("another program's preset");
        return false;
    });
    EXPECT_FALSE (save ("User/Race", false));
    EXPECT_EQ (target.loadFileAsString(), "another program's preset");
    EXPECT_EQ (folderState (user), juce::StringArray ({ "Race.orv " + presettest::describeEntry (target) }))
        << "and no temporary";
}

TEST_F (FileSafetyFixture, AFailedRemovalIsReportedAndKeepsTheFile)
{
    ASSERT_TRUE (user.getChildFile ("Keep.orv").replaceWithText ("x"));
    const auto before = folderState (user);
    setFileFaultHook ([] (FileStep s, const juce::File&) { return s == FileStep::removeFile; });
    EXPECT_FALSE (deletePreset (root, "User/Keep"));
    EXPECT_EQ (folderState (user), before);
}

TEST_F (FileSafetyFixture, LinkedFoldersOutOfTheUserFolderAreNeverUsed)
{
    // The argument is the link to create, so User/Out points to the Outside folder.
    ASSERT_TRUE (outside.createSymbolicLink (user.getChildFile ("Out"), true));
    ASSERT_TRUE (outside.getChildFile ("Victim.orv").replaceWithText ("theirs"));

    // Three ways through the link: a new file, an overwrite with the flag set, and a subfolder
    // that would first have to be made.
    EXPECT_FALSE (save ("User/Out/New", false));
    EXPECT_FALSE (save ("User/Out/Victim", true));
    EXPECT_FALSE (save ("User/Out/Deeper/New", false));
    EXPECT_FALSE (deletePreset (root, "User/Out/Victim"));
    EXPECT_EQ (folderState (outside), juce::StringArray ({ "Victim.orv " + presettest::describeEntry (outside.getChildFile ("Victim.orv")) }));
    EXPECT_EQ (outside.getChildFile ("Victim.orv").loadFileAsString(), "theirs");
}

TEST_F (FileSafetyFixture, ALinkNamedAsAPresetIsReplacedOrRemovedNeverFollowed)
{
    const auto target = outside.getChildFile ("Target.orv");
    ASSERT_TRUE (target.replaceWithText ("theirs"));
    const auto link = user.getChildFile ("Linked.orv");
    ASSERT_TRUE (target.createSymbolicLink (link, true));

    EXPECT_FALSE (save ("User/Linked", false)) << "the name is taken";
    // The overwrite puts a regular file in place of the link. Writing through the link would have
    // changed Target.orv instead.
    EXPECT_TRUE (save ("User/Linked", true));
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_TRUE (link.loadFileAsString().contains ("OrvVixAmpParameters"));
    EXPECT_EQ (target.loadFileAsString(), "theirs");

    const auto other = user.getChildFile ("Other.orv");
    ASSERT_TRUE (target.createSymbolicLink (other, true));
    EXPECT_TRUE (deletePreset (root, "User/Other"));
    EXPECT_FALSE (other.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "theirs");

    // The link's target does not exist, so an existence check that follows links would call this
    // preset missing. The entry itself is there and must be removable.
    const auto dangling = user.getChildFile ("Dangling.orv");
    ASSERT_TRUE (outside.getChildFile ("nothing").createSymbolicLink (dangling, true));
    EXPECT_TRUE (deletePreset (root, "User/Dangling"));
    EXPECT_FALSE (dangling.isSymbolicLink());
}
