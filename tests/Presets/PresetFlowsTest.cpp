// The controller's load, step, save and delete flows: what the provider is asked in which
// order, what the user sees, and what the preset folder holds afterwards.
#include "ControllerTestSupport.h"

using namespace presettest;

namespace
{
using Flows = ControllerFixture;

// The entries of `state` plus `added`, in folderState's order.
juce::StringArray plus (juce::StringArray state, std::initializer_list<juce::String> added)
{
    for (const auto& entry : added)
        state.add (entry);
    // The comparison with folderState goes by position, so the added entries have to be sorted in;
    // false makes the sort case-sensitive.
    state.sort (false);
    return state;
}
} // namespace

TEST_F (Flows, AFreshControllerShowsDefaultAndItsId)
{
    EXPECT_EQ (barText(), "Default");
    EXPECT_EQ (controller->getBar()->getDisplayButton().getTooltip(), "Factory/Default");
    EXPECT_EQ (controller->getOrderedEntries().front().id, "Factory/Default");
    EXPECT_EQ (controller->getOrderedEntries().size(), 35u);
    // dynamic_cast gives null for another type, so the two pointers are equal only if the host
    // uses an OrvGlobalLNF.
    EXPECT_EQ (&host.getLookAndFeel(), dynamic_cast<orvLAB::presets::OrvGlobalLNF*> (&host.getLookAndFeel()));

    // The blanks around the id are dropped. The bar shows only the last part of the id, with a
    // star for the modified flag, while the tooltip shows the full id.
    controller->setCurrentPreset ("  User/Lead  ", true);
    EXPECT_EQ (barText(), "Lead *");
    EXPECT_EQ (controller->getBar()->getDisplayButton().getTooltip(), "User/Lead");
}

TEST_F (Flows, ALoadOfARemovedFileSaysSoAndChangesNothing)
{
    writeUserPreset ("Lead");
    // The file was written behind the controller's back, so the list has to be read again before
    // it knows the preset.
    controller->rescanAndKeepSelection();
    ASSERT_TRUE (controller->loadPreset ("User/Lead"));
    EXPECT_EQ (barText(), "Lead");
    // Deleted without a rescan, so the controller still lists a preset whose file is gone.
    user ("Lead.orv").deleteFile();
    // Drops the provider calls recorded so far, so that the next take shows only those of the load
    // under test.
    provider.take();

    // The trailing blank is removed before the provider is asked, as the recorded "file User/Lead"
    // shows.
    EXPECT_FALSE (controller->loadPreset ("User/Lead "));
    EXPECT_EQ (provider.take(), juce::StringArray ({ "file User/Lead" })) << "no load without the file";
    EXPECT_EQ (noticeTitle(), "Preset not loaded");
    EXPECT_EQ (topDialog<OrvOK>()->getMessage(), "We couldn't load this preset. Please try again.");
    EXPECT_EQ (topDialog<OrvOK>()->getButton().getButtonText(), "OK");
    EXPECT_EQ (barText(), "Lead");

    closeDialogs();
    EXPECT_FALSE (controller->loadPreset ("   "));
    EXPECT_EQ (dialogCount(), 0) << "white space alone does nothing";
    // Now the file exists but loading it fails, so both the lookup and the load are recorded. The
    // last preset that did load stays the current one.
    provider.failLoads = true;
    EXPECT_FALSE (controller->loadPreset ("Factory/Rockstar"));
    EXPECT_EQ (provider.take(), juce::StringArray ({ "file Factory/Rockstar", "load Factory/Rockstar" }));
    EXPECT_EQ (noticeTitle(), "Preset not loaded");
    EXPECT_EQ (controller->getCurrentPresetId(), "User/Lead");
}

TEST_F (Flows, StepsWrapBothWays)
{
    const auto& entries = controller->getOrderedEntries();
    const auto first = entries.front().id, second = entries[1].id, last = entries.back().id;

    // The fresh controller stands on the first entry, so one step back wraps to the last, and one
    // step forward from there wraps to the first again.
    controller->loadPreviousPreset();
    EXPECT_EQ (controller->getCurrentPresetId(), last);
    controller->loadNextPreset();
    EXPECT_EQ (controller->getCurrentPresetId(), first);
    EXPECT_FALSE (controller->isModified());

    // An id that is not in the list counts as index 0: next goes to 0 + 1, the second entry, and
    // previous goes from 0 round to the last.
    controller->setCurrentPreset ("User/Unlisted", true);
    controller->loadNextPreset();
    EXPECT_EQ (controller->getCurrentPresetId(), second) << "an unlisted id counts as the first entry";
    controller->setCurrentPreset ("User/Unlisted", true);
    controller->loadPreviousPreset();
    EXPECT_EQ (controller->getCurrentPresetId(), last);

    // Cuts the list down to Factory/Default alone, to try the steps where next, previous and
    // current are the same entry.
    root.getChildFile ("Tavrenne").deleteRecursively();
    for (auto& f : root.getChildFile ("Factory").findChildFiles (juce::File::findFiles, false, "*"))
        if (f.getFileName() != "Default.orv")
            f.deleteFile();
    controller->rescanAndKeepSelection();
    ASSERT_EQ (controller->getOrderedEntries().size(), 1u);
    provider.take();
    // With one entry, each step still loads it again instead of doing nothing, hence two lookups
    // and two loads.
    controller->loadNextPreset();
    controller->loadPreviousPreset();
    EXPECT_EQ (provider.take(), juce::StringArray ({ "file Factory/Default", "load Factory/Default",
                                                     "file Factory/Default", "load Factory/Default" }));
}

TEST_F (Flows, TheSavePromptProposesTheCurrentName)
{
    // The default preset, matched without regard to case, proposes a neutral name so that the user
    // does not save another "Default". Other ids propose their last part, and an id without a
    // folder is proposed whole.
    struct Case
    {
        const char* current;
        const char* proposed;
    } cases[] = { { "Factory/Default", "My Preset" }, { "factory/DEFAULT", "My Preset" },
                  { "Factory/Crunch", "Crunch" }, { "User/Lead", "Lead" }, { "Loose", "Loose" } };
    for (const auto& c : cases)
    {
        controller->setCurrentPreset (c.current, false);
        controller->showSavePrompt();
        auto* prompt = topDialog<OrvNamePrompt>();
        ASSERT_NE (prompt, nullptr);
        EXPECT_EQ (prompt->getDialogTitle(), "Save Preset");
        EXPECT_EQ (prompt->getEditor().getText(), c.proposed) << c.current;
        closeDialogs();
    }
}

TEST_F (Flows, SavingANewNameWritesLoadsAndShowsIt)
{
    const auto before = folderState();
    controller->showSavePrompt();
    provider.take();
    auto* prompt = topDialog<OrvNamePrompt>();
    // The blanks around the name are dropped and the slash becomes a space, so no subfolder "a" is
    // made: the id is "User/a b".
    prompt->getEditor().setText ("  a/b  ");
    prompt->getSaveButton().onClick();
    ASSERT_TRUE (settle (0));

    // The first lookup asks whether the name is taken. The scan has to follow the save so that the
    // list holds the new preset, which is then looked up and loaded like any other.
    EXPECT_EQ (provider.take(), juce::StringArray ({ "file User/a b", "save User/a b", "scan", "file User/a b",
                                                     "load User/a b" }));
    EXPECT_EQ (dialogCount(), 0);
    EXPECT_EQ (controller->getCurrentPresetId(), "User/a b");
    EXPECT_EQ (barText(), "a b");
    const auto text = user ("a b.orv").loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.startsWith ("<?xml"));
    // No User folder existed when the snapshot was taken, so the save adds two entries, the folder
    // and the file.
    EXPECT_EQ (folderState(), plus (before, { "User <dir>", entryOf ("User/a b.orv") }))
        << "the User folder and one new file, no temporary, nothing else touched";
    EXPECT_TRUE (shippedBanksAsEmbedded (root));
}

TEST_F (Flows, RefusedNamesAndFailedSaves)
{
    // Made before the snapshot, so that the folder itself does not count as a difference at the
    // end.
    ASSERT_TRUE (user ({}).createDirectory());
    const auto before = folderState();
    // Types a name, presses Return and waits until an OK notice is the only dialog left, which
    // means that the name prompt has gone too. The ASSERT leaves only this lambda, not the test.
    auto submit = [this] (const juce::String& typed)
    {
        controller->showSavePrompt();
        auto* prompt = topDialog<OrvNamePrompt>();
        prompt->getEditor().setText (typed);
        prompt->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // acts on a later turn
        ASSERT_TRUE (uitest::pumpUntil ([this] { return topDialog<OrvOK>() != nullptr && dialogCount() == 1; }));
    };

    // CON is a reserved device name on Windows. It is refused as a name, with the same message
    // that asks for one.
    submit ("CON");
    EXPECT_EQ (noticeTitle(), "Invalid Name");
    EXPECT_EQ (topDialog<OrvOK>()->getMessage(), "Enter a preset name to continue.");
    closeDialogs();

    provider.failSaves = true;
    submit ("Fresh");
    EXPECT_EQ (noticeTitle(), "Save Failed");
    EXPECT_EQ (topDialog<OrvOK>()->getMessage(), "We couldn't save your preset. Please try again.");
    closeDialogs();

    provider.failSaves = false;
    // The provider reports success but leaves an empty file. The controller therefore cannot rely
    // on the returned result and has to look at the file before it calls the preset saved.
    provider.lieAboutSaves = true;
    provider.emptyAfterSave = true;
    submit ("Hollow");
    EXPECT_EQ (noticeTitle(), "Save Failed") << "an empty file is no saved preset";
    EXPECT_EQ (controller->getCurrentPresetId(), "Factory/Default");
    closeDialogs();
    // The test removes the empty file itself, so the listing can be compared with the snapshot.
    user ("Hollow.orv").deleteFile();
    EXPECT_EQ (folderState(), before);
    EXPECT_TRUE (shippedBanksAsEmbedded (root));
}

TEST_F (Flows, AnExistingNameAsksBeforeItIsReplaced)
{
    writeUserPreset ("Lead");
    // Recognisable old content: a cancelled overwrite must leave it, and a confirmed one must
    // replace it with a real document.
    ASSERT_TRUE (user ("Lead.orv").replaceWithText ("<old/>"));
    const auto before = folderState();
    // Saves under the taken name and returns the question that follows. One dialog remains after
    // settling, so the name prompt is already closed when the question is up.
    auto ask = [this]
    {
        controller->showSavePrompt();
        auto* prompt = topDialog<OrvNamePrompt>();
        prompt->getEditor().setText ("Lead");
        prompt->getSaveButton().onClick();
        EXPECT_TRUE (settle (1));
        return topDialog<OrvConfirm>();
    };

    auto* question = ask();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getDialogTitle(), "Overwrite Preset");
    EXPECT_EQ (question->getMessage(), "A preset called \"Lead\" already exists. Overwrite it?");
    EXPECT_EQ (question->getConfirmButton().getButtonText(), "OVERWRITE");
    EXPECT_EQ (question->getCancelButton().getButtonText(), "CANCEL");
    // Cancelling ends the whole save: the file stays as it was and the name prompt does not come
    // back.
    question->getCancelButton().onClick();
    ASSERT_TRUE (settle (0));
    EXPECT_EQ (folderState(), before);
    EXPECT_EQ (dialogCount(), 0);

    provider.take();
    question = ask();
    question->getConfirmButton().onClick();
    // This uses the same pointer after the first click, so the dialog must not be destroyed inside
    // its own click handler.
    question->getConfirmButton().onClick(); // a second click must not save again
    ASSERT_TRUE (settle (0));
    // The lookup comes from the save under the taken name, which led to the question; the
    // confirmed save then goes straight to the provider with the overwrite flag, and only once in
    // spite of two clicks.
    EXPECT_EQ (provider.take(), juce::StringArray ({ "file User/Lead", "save User/Lead overwrite", "scan",
                                                     "file User/Lead", "load User/Lead" }));
    EXPECT_EQ (dialogCount(), 0);
    EXPECT_TRUE (user ("Lead.orv").loadFileAsString().contains ("presetSchemaVersion"));
    EXPECT_EQ (controller->getCurrentPresetId(), "User/Lead");
    // The entry for Lead.orv is taken out and added again as it is now, so it may differ while
    // every other entry must match.
    EXPECT_EQ (folderState(), plus (withoutEntry (before, "User/Lead.orv"), { entryOf ("User/Lead.orv") }));
    EXPECT_TRUE (shippedBanksAsEmbedded (root));
}

TEST_F (Flows, TypedDoubleEndingsSaveAsTheListedPreset)
{
    controller->showSavePrompt();
    auto* prompt = topDialog<OrvNamePrompt>();
    // Both endings have to go. Removing just one would leave the id "User/Take.orv", which is not
    // the preset expected in the list.
    prompt->getEditor().setText ("Take.orv.orv");
    prompt->getSaveButton().onClick();
    ASSERT_TRUE (settle (0));
    EXPECT_TRUE (user ("Take.orv").existsAsFile());
    EXPECT_EQ (controller->getCurrentPresetId(), "User/Take");
    bool listed = false;
    for (const auto& e : controller->getOrderedEntries())
        listed = listed || e.id == controller->getCurrentPresetId();
    EXPECT_TRUE (listed);
}

TEST_F (Flows, FactoryPresetsAreNotDeleted)
{
    const auto before = folderState();
    provider.take();
    controller->deleteCurrentPreset();
    // The provider is asked only whether the preset is a factory one; no file is looked up and no
    // delete is tried.
    EXPECT_EQ (provider.take(), juce::StringArray ({ "factory? Factory/Default" }));
    EXPECT_EQ (noticeTitle(), "Delete Preset");
    EXPECT_EQ (topDialog<OrvOK>()->getMessage(), "Factory presets cannot be deleted.");
    EXPECT_EQ (topDialog<OrvOK>()->getButton().getButtonText(), "DONE");
    EXPECT_EQ (folderState(), before);
    EXPECT_TRUE (shippedBanksAsEmbedded (root));
}

TEST_F (Flows, DeletingAsksByNameRemovesThatFileAndLoadsTheDefault)
{
    writeUserPreset ("Lead");
    // A second user preset, there to show that only the named file is removed.
    writeUserPreset ("Keep");
    controller->rescanAndKeepSelection();
    ASSERT_TRUE (controller->loadPreset ("User/Lead"));
    const auto before = folderState();
    provider.take();

    controller->deleteCurrentPreset();
    auto* question = topDialog<OrvConfirm>();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getDialogTitle(), "Delete Preset");
    EXPECT_EQ (question->getMessage(), "Are you sure you want to permanently delete\n\"Lead\"?");
    EXPECT_EQ (question->getConfirmButton().getButtonText(), "DELETE");
    question->getConfirmButton().onClick();
    question->getConfirmButton().onClick();
    ASSERT_TRUE (settle (0));

    // The factory check comes before the question, the rest after the confirmation. The file is
    // looked up again after the delete, and the rescan precedes the load of the default, so the
    // list no longer holds Lead by then. Two clicks give one delete.
    EXPECT_EQ (provider.take(), juce::StringArray ({ "factory? User/Lead", "delete User/Lead", "file User/Lead",
                                                     "scan", "file Factory/Default", "load Factory/Default" }));
    EXPECT_EQ (folderState(), withoutEntry (before, "User/Lead.orv"));
    EXPECT_TRUE (shippedBanksAsEmbedded (root));
    EXPECT_EQ (controller->getCurrentPresetId(), "Factory/Default");
    EXPECT_EQ (barText(), "Default");
    EXPECT_EQ (dialogCount(), 0) << "no \"Delete Failed\" from a second click";
}

TEST_F (Flows, DeletingWithoutADefaultOrWithAFailureSaysSo)
{
    writeUserPreset ("Lead");
    writeUserPreset ("Other");
    controller->rescanAndKeepSelection();
    ASSERT_TRUE (controller->loadPreset ("User/Lead"));
    // Only the file of the default goes, so the delete of Lead succeeds and the load that follows
    // it fails. The notice is therefore about loading, and Lead.orv is gone all the same.
    root.getChildFile ("Factory/Default.orv").deleteFile();

    controller->deleteCurrentPreset();
    topDialog<OrvConfirm>()->getConfirmButton().onClick();
    ASSERT_TRUE (settle (1));
    EXPECT_FALSE (user ("Lead.orv").exists());
    EXPECT_EQ (noticeTitle(), "Preset not loaded");
    closeDialogs();

    ASSERT_TRUE (controller->loadPreset ("User/Other"));
    // Now the delete itself fails. No default is loaded afterwards, and the preset that is still
    // on the disk stays the current one.
    provider.failDeletes = true;
    const auto before = folderState();
    controller->deleteCurrentPreset();
    // Return confirms the question just as the button does.
    topDialog<OrvConfirm>()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (settle (1));
    EXPECT_EQ (noticeTitle(), "Delete Failed");
    EXPECT_EQ (topDialog<OrvOK>()->getMessage(), "We couldn't delete this preset. Please try again.");
    EXPECT_EQ (folderState(), before);
    EXPECT_EQ (controller->getCurrentPresetId(), "User/Other");
}

TEST_F (Flows, DialogsOutlivingTheControllerDoNothing)
{
    writeUserPreset ("Lead");
    controller->rescanAndKeepSelection();
    ASSERT_TRUE (controller->loadPreset ("User/Lead"));
    controller->deleteCurrentPreset();
    auto* question = topDialog<OrvConfirm>();
    // The question stays open without its controller, so its click handler must notice that the
    // controller is gone. The click then closes the dialog but deletes nothing.
    controller.reset();
    question->getConfirmButton().onClick();
    ASSERT_TRUE (settle (0));
    EXPECT_TRUE (user ("Lead.orv").existsAsFile());
}

TEST_F (Flows, ALoadFlashesTheDisplay)
{
    auto* flash = controller->getFlashOverlay();
    ASSERT_NE (flash, nullptr);
    ASSERT_TRUE (controller->loadPreset ("Factory/Rockstar"));
    EXPECT_TRUE (flash->isVisible());
    EXPECT_TRUE (flash->isFlashing());
    // The overlay covers just the name display, not the whole bar.
    EXPECT_EQ (flash->getBounds(), controller->getBar()->getDisplayButton().getBounds());
    // Messages are pumped after the controller is destroyed, so that a timer callback still aimed
    // at the overlay would run within this test.
    controller.reset(); // with the flash running
    uitest::pumpMessages (20);
}

TEST_F (Flows, LoadsStepsAndCancelsLeaveTheFolderAsItWas)
{
    writeUserPreset ("Lead");
    controller->rescanAndKeepSelection();
    const auto before = folderState();

    ASSERT_TRUE (controller->loadPreset ("User/Lead"));
    // One step forward and one back return to User/Lead, so that is the id expected at the end,
    // after the failed load and both cancelled dialogs.
    controller->loadNextPreset();
    controller->loadPreviousPreset();
    EXPECT_FALSE (controller->loadPreset ("User/Missing"));
    closeDialogs();
    EXPECT_EQ (folderState(), before);

    controller->showSavePrompt();
    topDialog<OrvNamePrompt>()->getEditor().setText ("Lead");
    topDialog<OrvNamePrompt>()->getCancelButton().onClick();
    ASSERT_TRUE (settle (0));
    controller->deleteCurrentPreset();
    // Escape answers the question with no, as the cancel button would.
    topDialog<OrvConfirm>()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (settle (0));
    EXPECT_EQ (folderState(), before);
    EXPECT_TRUE (shippedBanksAsEmbedded (root));
    EXPECT_EQ (controller->getCurrentPresetId(), "User/Lead");
}

// A save or delete that fails on the disk (the tests run as root, so a fault hook stands in
// for a full disk or a read-only folder) says so, commits nothing and leaves every byte.
TEST_F (Flows, FailingFileStepsAreReportedAndLeaveTheFolderAsItWas)
{
    // Runs a save through the dialogs up to the "Save Failed" notice. It returns nothing because
    // ASSERT needs a void function, and a failed ASSERT leaves only the lambda.
    auto saveFails = [this] (const juce::String& typed, bool confirmOverwrite)
    {
        controller->showSavePrompt();
        topDialog<OrvNamePrompt>()->getEditor().setText (typed);
        topDialog<OrvNamePrompt>()->getSaveButton().onClick();
        if (confirmOverwrite)
        {
            // A count of one alone would already be met by the name prompt, so the type of the top
            // dialog is checked as well. The wait for the notice below does the same.
            ASSERT_TRUE (uitest::pumpUntil ([this] { return dialogCount() == 1 && topDialog<OrvConfirm>() != nullptr; }));
            topDialog<OrvConfirm>()->getConfirmButton().onClick();
        }
        ASSERT_TRUE (uitest::pumpUntil ([this] { return dialogCount() == 1 && topDialog<OrvOK>() != nullptr; }));
        EXPECT_EQ (noticeTitle(), "Save Failed");
        closeDialogs();
    };

    // Taken before a User folder exists, since the first fault is the failure to make that folder.
    const auto shipped = folderState();
    setFileFaultHook ([] (FileStep s, const juce::File&) { return s == FileStep::createFolder; });
    saveFails ("Fresh", false);
    EXPECT_EQ (folderState(), shipped) << "no User folder could be made";
    setFileFaultHook (nullptr);

    writeUserPreset ("Lead");
    ASSERT_TRUE (user ("Lead.orv").replaceWithText ("<old/>"));
    // This only names the current preset and loads nothing, so the "<old/>" file is never parsed.
    controller->setCurrentPreset ("User/Lead", false);
    auto& processor = provider.processor;
    // The edit marks the processor as modified. A committed save would clear that mark, so it has
    // to be still set after each failed one.
    testutil::setPlain (processor, "eq60", 4.5f);
    const auto before = folderState();

    // Four steps times two names gives eight cases: Fresh is a new file, and Lead exists and so
    // goes through the overwrite question first.
    struct Case
    {
        FileStep step;
        const char* typed;
        bool confirmOverwrite;
    } cases[] = {
        { FileStep::openTemporary, "Fresh", false }, { FileStep::writeData, "Fresh", false },
        { FileStep::flushData, "Fresh", false },     { FileStep::renameIntoPlace, "Fresh", false },
        { FileStep::openTemporary, "Lead", true },   { FileStep::writeData, "Lead", true },
        { FileStep::flushData, "Lead", true },       { FileStep::renameIntoPlace, "Lead", true },
    };
    for (const auto& c : cases)
    {
        // Most checks sit in the shared lambda or repeat for each case, so the trace tells which
        // name and step failed.
        SCOPED_TRACE (juce::String (c.typed) + ", step " + juce::String ((int) c.step));
        // The step is copied into the hook, which is kept beyond this statement and so holds no
        // reference to the loop variable.
        setFileFaultHook ([step = c.step] (FileStep s, const juce::File&) { return s == step; });
        const auto path = processor.getCurrentPresetPath();
        saveFails (c.typed, c.confirmOverwrite);
        EXPECT_EQ (folderState(), before);
        EXPECT_TRUE (shippedBanksAsEmbedded (root));
        EXPECT_EQ (processor.getCurrentPresetPath(), path) << "nothing committed";
        EXPECT_TRUE (processor.isPresetModified());
        EXPECT_EQ (controller->getCurrentPresetId(), "User/Lead");
    }

    // The same for a delete: the file cannot be removed, so the notice appears, the listing is
    // unchanged and User/Lead stays selected.
    setFileFaultHook ([] (FileStep s, const juce::File&) { return s == FileStep::removeFile; });
    controller->deleteCurrentPreset();
    topDialog<OrvConfirm>()->getConfirmButton().onClick();
    ASSERT_TRUE (uitest::pumpUntil ([this] { return dialogCount() == 1 && topDialog<OrvOK>() != nullptr; }));
    EXPECT_EQ (noticeTitle(), "Delete Failed");
    EXPECT_EQ (folderState(), before);
    EXPECT_TRUE (shippedBanksAsEmbedded (root));
    EXPECT_EQ (controller->getCurrentPresetId(), "User/Lead");
    // The hook would otherwise stay set after the last step of this test.
    setFileFaultHook (nullptr);
}
