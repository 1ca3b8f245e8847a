// Preset-modified tracking beyond single parameters: user impulse-response selections and
// bank changes, change messages per flip and per commit, restores and the default preset.
#include <gtest/gtest.h>

#include "Processor/UserIrState.h"
#include "StateTestSupport.h"

using namespace statetest;

namespace
{
// Checks when a preset counts as modified, by comparing the current parameters, user IR selection
// and bank with a clean state. That clean state is set by a commit, by a restore or by loading a
// baseline text, so most tests first fix it and then change one thing. The listener here counts
// the change messages that the processor sends; they arrive through the message loop, which has to
// be pumped before the count means anything. It waits for the first tick on construction, so
// messages from start-up are not counted.
struct MessageCounter : juce::ChangeListener
{
    explicit MessageCounter (OrvVixAmpAudioProcessor& p) : processor (p)
    {
        processor.addChangeListener (this);
        EXPECT_TRUE (testutil::waitForFirstTick (processor)); // the constructor's commit and the first tick
        messages = 0;
    }
    // The counter must be declared after its processor, so that it is destroyed first and the
    // reference is still valid here.
    ~MessageCounter() override { processor.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    // The count runs from construction and is not reset between calls: the commit test expects 1
    // and then 2, meaning one new message.
    int settle()
    {
        testutil::pumpMessages (120);
        return messages;
    }
    OrvVixAmpAudioProcessor& processor;
    int messages = 0;
};

// The order of the names is the order of the bank, and selections count from 1: with a.wav and
// b.wav, index 2 is b.wav and 0 stands for the built-in IR.
std::vector<AmpCore::UserIRBank::IR> bankOf (IrFolder& irs, std::initializer_list<const char*> names)
{
    juce::StringArray paths;
    for (auto* n : names)
        paths.add (irs.wav (n).getFullPathName());
    return std::move (loadUserIrFilesForRestore (paths).irs);
}
} // namespace

TEST (PresetTracking, UserIrSelectionSetsAndClearsTheMark)
{
    IrFolder irs;
    OrvVixAmpAudioProcessor p;
    // The bank goes in before the commit and so belongs to the clean state. From here on the
    // selection alone can set the mark.
    p.setUserIRBank (bankOf (irs, { "a.wav", "b.wav" }));
    p.commitCurrentPreset ("User/Clean");
    MessageCounter counter (p);

    p.selectUserCabIr (1, 2);
    EXPECT_TRUE (p.isPresetModified());
    EXPECT_EQ (p.getUserCabIrIndex (1), 2);
    EXPECT_EQ (p.getUserCabIrIndex (2), 0);
    EXPECT_EQ (p.getUserCabIrIndex (7), 2) << "any slot other than 2 is slot 1";
    p.clearUserCabIr (1);
    EXPECT_FALSE (p.isPresetModified()) << "back on the clean built-in IR with the clean bank";
    EXPECT_EQ (counter.settle(), 1) << "two flips before a tick give one message";

    p.selectUserCabIr (2, 3); // beyond the bank: stored as it is
    EXPECT_EQ (p.getUserCabIrIndex (2), 3);
    EXPECT_TRUE (p.isPresetModified());
    p.selectUserCabIr (2, -1); // below 1 clears
    EXPECT_EQ (p.getUserCabIrIndex (2), 0);
    EXPECT_FALSE (p.isPresetModified());
}

TEST (PresetTracking, BankChangesCountEvenWithoutSelections)
{
    IrFolder irs;
    OrvVixAmpAudioProcessor p;
    EXPECT_TRUE (p.getUserIRBank().isEmpty());
    EXPECT_TRUE (p.getUserIRBankEntries().isEmpty());
    const auto version = p.getUserIrBankStore().getVersion();

    p.setUserIRBank (bankOf (irs, { "One.wav", "Two.wav" }));
    EXPECT_EQ (p.getUserIrBankStore().getVersion(), version + 1);
    EXPECT_EQ (p.getUserIRBankEntries(), juce::StringArray ("One", "Two"));
    EXPECT_TRUE (p.isPresetModified()) << "the selection text lists every bank path";

    p.selectUserCabIr (1, 2);
    // Slot 1 was on index 2, which is Two.wav. In the new bank that file comes first, so the index
    // moves to 1 while the slot still plays the same file.
    p.setUserIRBank (bankOf (irs, { "Two.wav", "Three.wav" }));
    EXPECT_EQ (p.getUserCabIrIndex (1), 1) << "a new bank keeps each slot on its file";
    p.setUserIRBank (bankOf (irs, { "Three.wav" }));
    EXPECT_EQ (p.getUserCabIrIndex (1), 0) << "a slot whose file left the bank goes back to its built-in IR";

    // The clean state dates from construction, with no bank and no selection, so both have to be
    // empty again before the mark goes away.
    p.setUserIRBank ({});
    p.clearUserCabIr (1);
    EXPECT_FALSE (p.isPresetModified());
}

TEST (PresetTracking, CommitTakesTheSelectionAsClean)
{
    IrFolder irs;
    OrvVixAmpAudioProcessor p;
    MessageCounter counter (p);
    p.setUserIRBank (bankOf (irs, { "a.wav" }));
    p.selectUserCabIr (2, 1);
    ASSERT_TRUE (p.isPresetModified());
    p.commitCurrentPreset ("User/With IR");
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_EQ (counter.settle(), 1) << "the flip and the commit share one pending message";

    p.commitCurrentPreset ("User/With IR");
    EXPECT_EQ (counter.settle(), 2) << "an unchanged commit still sends one";

    const auto xml = decode (save (p));
    // The snapshot is stored as text inside its element, not as child elements, so it takes a
    // second parse to look into it.
    auto snapshot = juce::parseXML (xml->getChildByName ("orvVIXPresetDocument")->getChildByName ("cleanSnapshot")->getAllSubText());
    // The selection text holds one index per cab slot and then a line for each bank file; slot 2
    // is on the first file, slot 1 on its built-in IR.
    EXPECT_EQ (userIrSelectionTextFromXml (*snapshot), "cab1=0\ncab2=1\nir=" + irs.dir.getChildFile ("a.wav").getFullPathName() + "\n");
}

TEST (PresetTracking, RestoreIsTrackedAgainstItsSnapshotNotDuringTheSwap)
{
    IrFolder irs;
    OrvVixAmpAudioProcessor source;
    source.commitCurrentPreset ("User/Lead");
    source.setUserIRBank (bankOf (irs, { "a.wav" })); // after the commit: the snapshot has no such bank
    const auto state = save (source);
    ASSERT_TRUE (source.isPresetModified());

    OrvVixAmpAudioProcessor p;
    MessageCounter counter (p);
    ASSERT_TRUE (p.restoreState (state.getData(), (int) state.getSize()));
    EXPECT_TRUE (p.isPresetModified()) << "the restored bank differs from the clean snapshot's";
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Lead");
    EXPECT_EQ (counter.settle(), 1) << "one message for the whole restore, not one per parameter";

    // A snapshot without the user IR element reads as an empty selection.
    auto doc = decode (state);
    auto* snapshotElement = doc->getChildByName ("orvVIXPresetDocument")->getChildByName ("cleanSnapshot");
    auto snapshot = juce::parseXML (snapshotElement->getAllSubText());
    snapshot->deleteAllChildElementsWithTagName ("orvVIXUserIRState");
    // The old text has to go before the new one is added. Text elements pile up, and reading them
    // back would join two documents into one string.
    snapshotElement->deleteAllTextElements();
    snapshotElement->addTextElement (snapshot->toString());
    OrvVixAmpAudioProcessor q;
    const auto edited = encode (*doc);
    ASSERT_TRUE (q.restoreState (edited.getData(), (int) edited.getSize()));
    EXPECT_TRUE (q.isPresetModified());
}

TEST (PresetTracking, CleanBaselineFromText)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "eq250", 4.0f);
    const auto snapshot = p.captureStateSnapshot();
    // Back to 0 after the capture, so the current value and the snapshot's 4 differ when the
    // baseline is loaded.
    testutil::setPlain (p, "eq250", 0.0f);

    EXPECT_FALSE (p.loadCleanBaseline ("not xml"));
    EXPECT_FALSE (p.loadCleanBaseline ("<Other/>"));
    ASSERT_TRUE (p.loadCleanBaseline (snapshot));
    EXPECT_FALSE (p.isPresetModified()) << "a baseline load alone publishes nothing";
    // Loading a baseline replaces the clean values but leaves the mark alone; this call compares
    // them with the current values and updates it.
    p.recomputeDifferenceMask();
    EXPECT_TRUE (p.isPresetModified());
    testutil::setPlain (p, "eq250", 4.0f);
    EXPECT_FALSE (p.isPresetModified());

    // Parameters the snapshot does not list keep their current value as clean value.
    testutil::setPlain (p, "eq500", 2.0f);
    // A baseline is read more leniently than a preset document: the unknown id is passed over and
    // the empty value for eq60 counts as not listed. With eq250 at 4 on both sides, nothing
    // differs.
    ASSERT_TRUE (p.loadCleanBaseline ("<OrvVixAmpParameters><PARAM id=\"eq250\" value=\"4\"/><PARAM id=\"nope\" value=\"1\"/>"
                                      "<PARAM id=\"eq60\" value=\"\"/></OrvVixAmpParameters>"));
    p.recomputeDifferenceMask();
    EXPECT_FALSE (p.isPresetModified());
}

TEST (PresetTracking, DefaultPresetLoadKeepsTheUserSelectionAndCommits)
{
    // Declared ahead of the processor, so the folder outlives it.
    testutil::ScopedAppDataFolder appData;
    IrFolder irs;

    OrvVixAmpAudioProcessor p;
    p.setUserIRBank (bankOf (irs, { "a.wav" }));
    p.selectUserCabIr (1, 1);
    p.commitCurrentPreset ("User/Other");
    testutil::setPlain (p, "eq1k", 3.0f);
    ASSERT_TRUE (p.isPresetModified());

    ASSERT_TRUE (testutil::waitForFirstTick (p)); // first tick: install, then the shipped Default.orv
    // 20 is one of the values where Default.orv departs from the parameter's own default, so it
    // shows that the file was really loaded and not just a reset.
    EXPECT_FLOAT_EQ (plainValues (p).at ("reverbRackPredelay"), 20.0f);
    EXPECT_FLOAT_EQ (plainValues (p).at ("eq1k"), 0.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    EXPECT_EQ (p.getUserCabIrIndex (1), 1);
    EXPECT_EQ (p.getUserIRBank().size(), 1);
    // Bank and selection survive the load, and the commit that follows takes them into the clean
    // state; otherwise the kept selection would show as a change.
    EXPECT_FALSE (p.isPresetModified());
}
