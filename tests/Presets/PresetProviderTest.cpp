// The editor's preset provider: cab slots re-selected after a load and read for a save, the
// post-load hook before the commit, and the display hand-over.
#include <gtest/gtest.h>

#include "Presets/PresetFiles.h"
#include "Processor/UserIrState.h"
#include "UI/EditorPresetImpl.h"
#include "UI/Pages/CabView.h"
#include "../Processor/StateTestSupport.h"
#include "../UI/EditorTestSupport.h"

using namespace orvLAB::presets;

namespace
{
// Runs the editor's preset provider against preset files and checks what a load hands to the cab
// selectors and what a save reads from them. This fake selector logs the calls it gets and answers
// with values set by the test. A load restores the processor, re-selects the slots, runs the hook
// and only then commits the preset id; a failed load leaves all of that alone. The last test uses
// the real cab page instead.
struct FakeSelector : CabSlotSelector
{
    juce::StringArray calls;
    bool userMode = false;
    int index = 1;
    void selectFactoryCab (int n) override { calls.add ("factory " + juce::String (n)); }
    void showUserIr (int n) override { calls.add ("user " + juce::String (n)); }
    int getSelectedIndex() const override { return index; }
    bool isInUserMode() const override { return userMode; }
};

struct ProviderFixture : edtest::EditorFixture
{
    statetest::IrFolder irs;
    FakeSelector slot1, slot2;
    juce::File user = orv::platform::presetRootFolder().getChildFile ("User");

    // Looked up on every call, so it stays right after reopen() has replaced the editor. It needs
    // an open editor.
    OrvVixAmpAudioProcessorEditor::PresetImpl& provider() { return *editor->getPresetProvider(); }
    void attachSelectors()
    {
        // Must be called before the load or save that should see the fakes. Any slot other than 2
        // gets the first selector.
        provider().setCabSelectorLookup ([this] (int slot) -> CabSlotSelector* { return slot == 2 ? &slot2 : &slot1; });
    }

    // A preset whose bank holds `bankSize` impulse responses and whose slots select them.
    void writePreset (const juce::String& name, int bankSize, UserIrSlots slots, float cab2Index = 7.0f)
    {
        // A separate processor writes the file, so the one under test holds none of this state
        // until it loads the preset.
        OrvVixAmpAudioProcessor source;
        juce::StringArray paths;
        // The bank is filled in this order and slots count from 1, so slot index 2 stands for
        // "ir1.wav".
        for (int i = 0; i < bankSize; ++i)
            paths.add (irs.wav ("ir" + juce::String (i) + ".wav").getFullPathName());
        source.setUserIRBank (std::move (loadUserIrFilesForRestore (paths).irs));
        testutil::setPlain (source, "cab2Index", cab2Index);
        user.createDirectory();
        const auto text = source.buildPresetDocument (makePresetSaveTree (source, slots));
        ASSERT_TRUE (user.getChildFile (name + ".orv").replaceWithText (withLineFeedsOnly (text)));
    }
};

using PresetProvider = ProviderFixture;
} // namespace

TEST_F (PresetProvider, SelectorsFollowTheRestoredSlots)
{
    attachSelectors();
    // A slot in user mode is shown by its bank index, and one in factory mode by its cab
    // parameter, here 7 for slot 2. In the second case the bank is empty, so both slots fall back
    // to factory 1, and the stored 7 is not used.
    struct Case
    {
        const char* name;
        int bankSize;
        UserIrSlots slots;
        const char* slot1Call;
        const char* slot2Call;
    } cases[] = {
        { "user slot", 2, { { true, false }, { 2, 1 } }, "user 2", "factory 7" },
        { "user file gone", 0, { { true, true }, { 1, 4 } }, "factory 1", "factory 1" }, // the restore falls back
        { "built-in", 1, { { false, true }, { 1, 1 } }, "factory 1", "user 1" },
    };
    for (const auto& c : cases)
    {
        writePreset (c.name, c.bankSize, c.slots);
        // Clears the logs so that they hold this load's calls only. The comparison below then also
        // fails if a slot is selected twice.
        slot1.calls.clear();
        slot2.calls.clear();
        ASSERT_TRUE (provider().loadPreset (juce::String ("User/") + c.name)) << c.name;
        EXPECT_EQ (slot1.calls.joinIntoString (","), juce::String (c.slot1Call)) << c.name;
        EXPECT_EQ (slot2.calls.joinIntoString (","), juce::String (c.slot2Call)) << c.name;
    }
}

TEST_F (PresetProvider, TheHookRunsBeforeTheCommitAndAFailedLoadChangesNothing)
{
    writePreset ("Hooked", 0, {});
    // Gives the processor a known id, so the hook can tell the state before the commit from the
    // one after it.
    processor->commitCurrentPreset ("Factory/Default");
    juce::String pathDuringHook;
    bool guardDuringHook = false;
    provider().setOnPresetApplied ([&]
    {
        // Still the old id here, because the hook runs first. The guard flag is up at this point
        // and has to be down again once the load returns.
        pathDuringHook = processor->getCurrentPresetPath();
        guardDuringHook = editor->presetOperationInProgress;
    });
    ASSERT_TRUE (provider().loadPreset ("User/Hooked"));
    EXPECT_EQ (pathDuringHook, "Factory/Default");
    EXPECT_TRUE (guardDuringHook);
    EXPECT_FALSE (editor->presetOperationInProgress);
    EXPECT_EQ (processor->getCurrentPresetPath(), "User/Hooked");

    // Attached before the failing loads, so that a selector call made by one of them would be
    // logged.
    attachSelectors();
    pathDuringHook = {};
    // A folder with a preset's name and a file of no length: both exist on disk, and both must
    // fail to load just like a missing file or a refused id.
    user.getChildFile ("Folder.orv").createDirectory();
    ASSERT_TRUE (user.getChildFile ("Empty.orv").create());
    for (auto* id : { "User/Missing", "User/Folder", "User/Empty", "../x", "" })
        EXPECT_FALSE (provider().loadPreset (id)) << id;
    EXPECT_TRUE (pathDuringHook.isEmpty());
    EXPECT_TRUE (slot1.calls.isEmpty());
    EXPECT_EQ (processor->getCurrentPresetPath(), "User/Hooked");
    EXPECT_FALSE (editor->presetOperationInProgress);
}

TEST_F (PresetProvider, SaveReadsTheSelectorsOrElseTheProcessorsSlots)
{
    juce::StringArray paths { irs.wav ("a.wav").getFullPathName(), irs.wav ("b.wav").getFullPathName() };
    processor->setUserIRBank (std::move (loadUserIrFilesForRestore (paths).irs));
    // Slot 2 takes user response 1. Indices start at 1, so this is paths[0], the path expected in
    // the saved file below.
    processor->selectUserCabIr (2, 1);

    // Writes the element on a single line, so that its attributes can be found with a simple text
    // search. A file that does not parse gives an empty string.
    auto irStateOf = [this] (const char* name)
    {
        auto xml = juce::parseXML (user.getChildFile (juce::String (name) + ".orv"));
        return xml != nullptr ? xml->getChildByName ("orvVIXUserIRState")->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
                              : juce::String();
    };

    // The lookup finds no selector for either slot, so the save has to take the slots from the
    // processor.
    provider().setCabSelectorLookup ([] (int) -> CabSlotSelector* { return nullptr; }); // no selectors
    ASSERT_TRUE (provider().savePreset ("User/NoPage", false));
    const auto noPage = irStateOf ("NoPage");
    EXPECT_TRUE (noPage.contains ("cab2UseUser=\"1\"")) << noPage;
    EXPECT_TRUE (noPage.contains ("cab2UserIndex=\"1\"")) << noPage;
    EXPECT_TRUE (noPage.contains ("cab2UserPath=\"" + paths[0] + "\"")) << noPage;

    // The selectors now take priority over the processor, whose slot 2 is still in user mode. Slot
    // 1 saves user index 2, which is paths[1]. Slot 2 is in factory mode, so its 9 is not a user
    // index and 0 is stored.
    attachSelectors();
    slot1.userMode = true;
    slot1.index = 2;
    slot2.userMode = false;
    slot2.index = 9;
    ASSERT_TRUE (provider().savePreset ("User/WithPage", false));
    const auto withPage = irStateOf ("WithPage");
    EXPECT_TRUE (withPage.contains ("cab1UseUser=\"1\"") && withPage.contains ("cab2UseUser=\"0\"") && withPage.contains ("cab1UserIndex=\"2\"") && withPage.contains ("cab2UserIndex=\"0\""))
        << withPage;
    EXPECT_TRUE (withPage.contains ("cab1UserPath=\"" + paths[1] + "\"")) << withPage;
    EXPECT_EQ (withPage.upToLastOccurrenceOf ("<ir ", false, false).length() > 0, true);
    EXPECT_FALSE (editor->presetOperationInProgress);
}

TEST_F (PresetProvider, DisplayIsHandedOnOnlyWhenSomethingChanged)
{
    auto& controller = *editor->getPresetController();
    processor->commitCurrentPreset ("Factory/Crunch");
    editor->syncPresetDisplay();
    EXPECT_EQ (controller.getCurrentPresetId(), "Factory/Crunch");

    // Sets the controller directly so that it differs from the processor. If the next sync passed
    // the id on regardless, this value would be lost.
    controller.setCurrentPreset ("User/Elsewhere", true);
    editor->syncPresetDisplay();
    EXPECT_EQ (controller.getCurrentPresetId(), "User/Elsewhere") << "nothing changed in the processor";

    // The id stays the same but the modified state changes, and that is enough for the sync to
    // hand on both.
    testutil::setPlain (*processor, "ampCh1Bass", 2.0f);
    ASSERT_TRUE (processor->isPresetModified());
    editor->syncPresetDisplay();
    EXPECT_EQ (controller.getCurrentPresetId(), "Factory/Crunch");
    EXPECT_TRUE (controller.isModified());
}

TEST_F (PresetProvider, AFreshEditorHandsTheCurrentPresetOnAtOnce)
{
    processor->commitCurrentPreset ("Factory/Crunch");
    // No sync is called here: the new editor has to pass the id on while it opens.
    reopen();
    EXPECT_EQ (editor->getPresetController()->getCurrentPresetId(), "Factory/Crunch");
}

TEST_F (PresetProvider, TheCabPageShowsTheLoadedSlotsAndIsReadForASave)
{
    auto* page = editor->getCabView();
    ASSERT_NE (page, nullptr);
    writePreset ("Paged", 2, { { true, false }, { 2, 1 } }, 9.0f);
    // No lookup is set in this test, so the load goes to the page's own selectors: user response 2
    // in slot 1, and factory cab 9 in slot 2 from the stored cab2Index.
    ASSERT_TRUE (provider().loadPreset ("User/Paged"));
    EXPECT_TRUE (page->getSelector (1)->isInUserMode());
    EXPECT_EQ (page->getSelector (1)->getSelectedIndex(), 2);
    EXPECT_FALSE (page->getSelector (2)->isInUserMode());
    EXPECT_EQ (page->getSelector (2)->getSelectedIndex(), 9);
    EXPECT_FALSE (processor->isPresetModified()) << "the re-selection comes before the commit";

    // Saving straight after the load must write the same slots again, this time read from the
    // page.
    ASSERT_TRUE (provider().savePreset ("User/Again", false));
    const auto text = user.getChildFile ("Again.orv").loadFileAsString();
    EXPECT_TRUE (text.contains ("cab1UseUser=\"1\""));
    EXPECT_TRUE (text.contains ("cab1UserIndex=\"2\""));
    EXPECT_TRUE (text.contains ("cab2UseUser=\"0\""));
}
