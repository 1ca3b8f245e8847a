// User IRs through a cab selector, with a seam in place of the file dialog.
#include "PageTestSupport.h"

#include "UI/DialogCard.h"

#include <thread>

using namespace pagetest;

namespace
{
// A valid mono WAV of a short decaying impulse.
juce::MemoryBlock wavBytes (int samples = 256)
{
    // A raw pointer, because a writer made from the stream takes it over and deletes it. Nothing
    // here may delete it a second time.
    juce::MemoryOutputStream* out = new juce::MemoryOutputStream();
    juce::MemoryBlock result;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out, 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, samples);
        // Starts at 0.8 and falls by a factor of e every 40 samples, so sample 40 is about 0.29
        // and the last of 256 is close to silence.
        for (int i = 0; i < samples; ++i)
            buffer.setSample (0, i, 0.8f * std::exp (-(float) i / 40.0f));
        writer->writeFromAudioSampleBuffer (buffer, 0, samples);
        // Flushing brings the WAV header up to date with the samples written. The bytes must then
        // be copied out inside this block, since the stream dies with the writer at the closing
        // brace.
        writer->flush();
        result = out->getMemoryBlock();
    }
    return result;
}

// Owns a temporary folder of test files and deletes it when the test body ends. Declare it before
// anything that loads from it.
struct IrFolder
{
    IrFolder() : folder (testutil::makeUniqueTempFolder ("orv-page-irs")) {}
    ~IrFolder() { folder.deleteRecursively(); }

    // With valid set to false the file keeps its audio name but holds plain text, so it passes a
    // check by extension and fails when it is read.
    juce::File add (const juce::String& name, bool valid = true)
    {
        auto file = folder.getChildFile (name);
        if (valid)
        {
            const auto bytes = wavBytes();
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }
        else
            file.replaceWithText ("not audio at all");
        return file;
    }

    juce::File folder;
};

// The chooser seam: the next dialog answers with these items.
struct ScopedChooserAnswer
{
    explicit ScopedChooserAnswer (const juce::Array<juce::File>& answer)
    {
        // The answer is captured by value and delivered inside the call, so chooseUserIrs() has
        // its files without waiting for a dialog.
        CabSelector::setChooserSeamForTest ([answer] (auto deliver) { deliver (answer); });
    }
    // Clears the seam instead of restoring an earlier one. Two answers must therefore not overlap,
    // which is why tests that need two give each its own block.
    ~ScopedChooserAnswer() { CabSelector::setChooserSeamForTest ({}); }
};

struct UserIrs : PageFixture
{
    CabSelector& selector (int slot) { return *cab().getSelector (slot); }

    // The title and text of the newest message card; empty without one.
    std::pair<juce::String, juce::String> lastMessage()
    {
        const auto& hosts = editor->getDialogHosts();
        if (hosts.empty())
            return {};
        // A newest dialog with some other content fails the cast and reads as no message.
        auto* card = dynamic_cast<orvLAB::ui::OrvQenOkDialogContent*> (hosts.back()->getContent());
        if (card == nullptr)
            return {};
        return { card->getTitleLabel().getText(), card->getMessageLabel().getText() };
    }

    // Runs the message loop until the selector's load has ended (or a second passes).
    void waitForLoad (CabSelector& s)
    {
        // Waits on the worker count as well as the loading flag, so a worker that outlives a
        // dropped load is waited for too. 200 rounds of 5 ms make the second; running out of time
        // is not reported here but shows up in the caller's checks.
        for (int i = 0; i < 200 && (s.getLoader().isLoading() || s.getLoader().runningWorkers() > 0); ++i)
            uitest::pumpMessages (5);
    }
};
} // namespace

TEST_F (UserIrs, OneChosenFileLoadsItsFolderAndSelectsIt)
{
    IrFolder irs;
    irs.add ("Zeta.wav");
    const auto chosen = irs.add ("beta.WAV");
    irs.add ("Alpha.aiff", false); // unreadable, counted
    irs.add ("notes.txt", false);  // never looked at
    ScopedChooserAnswer answer (juce::Array<juce::File> { chosen });

    auto& s = selector (2);
    s.chooseUserIrs();
    waitForLoad (s);

    // The order ignores case: a plain character sort would put "Zeta" before "beta". The names
    // lose their extensions, whatever their case.
    EXPECT_EQ (processor->getUserIRBankEntries(), juce::StringArray ({ "beta", "Zeta" }));
    EXPECT_TRUE (s.isInUserMode());
    EXPECT_EQ (s.getComboBox().getText(), "User: beta");
    // User indices count from 1, and 0 means that the slot has no user IR. "beta" is the first
    // entry, hence 1 here and 0 for the untouched slot 1.
    EXPECT_EQ (processor->getUserCabIrIndex (2), 1);
    EXPECT_EQ (processor->getChain (1).getCabUserIndex (2), 1); // both channel chains
    EXPECT_EQ (processor->getUserCabIrIndex (1), 0);
    EXPECT_FALSE (s.isLoading());
    EXPECT_EQ (s.getChooser(), nullptr);
    EXPECT_EQ (lastMessage(), std::make_pair (juce::String ("User IRs"), juce::String ("1 cabs couldn't be loaded.")));
}

TEST_F (UserIrs, OneBadFileAmongTenStillReplacesTheBank)
{
    IrFolder irs;
    for (int i = 0; i < 9; ++i)
        irs.add ("ir" + juce::String (i) + ".wav");
    irs.add ("broken.wav", false);
    // The answer is the folder itself, not a file in it, so no file is singled out and the first
    // entry, "ir0", is selected.
    ScopedChooserAnswer answer (juce::Array<juce::File> { irs.folder });
    selector (1).chooseUserIrs();
    waitForLoad (selector (1));
    EXPECT_EQ (processor->getUserIRBankEntries().size(), 9);
    EXPECT_EQ (selector (1).getComboBox().getText(), "User: ir0");
    EXPECT_EQ (lastMessage(), std::make_pair (juce::String ("User IRs"), juce::String ("1 cabs couldn't be loaded.")));
}

TEST_F (UserIrs, NothingValidOrACancelChangesNothing)
{
    IrFolder irs;
    irs.add ("a.wav", false);
    const auto before = processor->getUserIRBankEntries();
    const int cabBefore = selector (1).getSelectedIndex();
    // The first pass finds a file but cannot read it, the second stands for a cancelled dialog.
    // Both must leave the bank and the slot alone.
    for (const auto& items : { juce::Array<juce::File> { irs.folder }, juce::Array<juce::File>() })
    {
        // Counted anew in each pass, because the card from the failed load may still be open when
        // the cancel is tested.
        const auto cardsBefore = editor->getDialogHosts().size();
        ScopedChooserAnswer answer (items);
        selector (1).chooseUserIrs();
        waitForLoad (selector (1));
        EXPECT_EQ (processor->getUserIRBankEntries(), before);
        EXPECT_FALSE (selector (1).isInUserMode());
        EXPECT_EQ (selector (1).getSelectedIndex(), cabBefore);
        EXPECT_EQ (selector (1).getChooser(), nullptr);
        EXPECT_FALSE (selector (1).isLoading());
        if (items.isEmpty())
            EXPECT_EQ (editor->getDialogHosts().size(), cardsBefore); // a cancel says nothing
        else
            EXPECT_EQ (lastMessage().second, "No valid cabs could be loaded from " + irs.folder.getFileName() + ".");
    }
}

TEST_F (UserIrs, ASecondLoadDropsTheFirst)
{
    IrFolder first, second;
    // Forty files give the first load enough work to be under way when the second starts. No
    // messages are pumped between the two calls.
    for (int i = 0; i < 40; ++i)
        first.add ("first" + juce::String (i) + ".wav");
    second.add ("second.wav");
    {
        ScopedChooserAnswer answer (juce::Array<juce::File> { first.folder });
        selector (1).chooseUserIrs();
    }
    {
        ScopedChooserAnswer answer (juce::Array<juce::File> { second.folder });
        selector (1).chooseUserIrs();
    }
    waitForLoad (selector (1));
    // Gives a late result of the first load time to arrive, so that it would be caught by the
    // checks below.
    uitest::pumpMessages (50);
    EXPECT_EQ (processor->getUserIRBankEntries(), juce::StringArray ({ "second" }));
    EXPECT_EQ (selector (1).getComboBox().getText(), "User: second");
}

TEST_F (UserIrs, ClosingTheEditorMidLoadDropsTheResultAndTheProcessorJoinsTheWorker)
{
    IrFolder irs;
    for (int i = 0; i < 60; ++i)
        irs.add ("ir" + juce::String (i) + ".wav");
    {
        ScopedChooserAnswer answer (juce::Array<juce::File> { irs.folder });
        selector (1).chooseUserIrs();
    }
    // The selector goes away with the editor, so from here on the test may ask only the processor.
    editor.reset();
    uitest::pumpMessages (300);
    EXPECT_TRUE (processor->getUserIRBankEntries().isEmpty());
    EXPECT_EQ (processor->getUserCabIrIndex (1), 0);
    // Done here and not left to the fixture, so that the worker has ended before the IR folder is
    // deleted at the end of the body.
    processor.reset(); // joins the worker it was handed
}

// "Reload Factory IRs" while a load runs: the slot stays on built-in cab 1 and keeps the
// bank it had, and no progress comes back.
TEST_F (UserIrs, ReloadFactoryIrsDuringALoadDropsTheLoad)
{
    IrFolder first, big;
    first.add ("first.wav");
    {
        ScopedChooserAnswer answer (juce::Array<juce::File> { first.folder });
        selector (1).chooseUserIrs();
    }
    waitForLoad (selector (1));
    ASSERT_TRUE (selector (1).isInUserMode());

    for (int i = 0; i < 60; ++i)
        big.add ("big" + juce::String (i) + ".wav");
    {
        ScopedChooserAnswer answer (juce::Array<juce::File> { big.folder });
        selector (1).chooseUserIrs();
    }
    // The reload entry is picked by its place in the menu, so a change in the menu order must be
    // followed here.
    selector (1).cabMenuItems()[1].action();
    waitForLoad (selector (1));
    uitest::pumpMessages (50);

    EXPECT_FALSE (selector (1).isInUserMode());
    EXPECT_EQ (selector (1).getSelectedIndex(), 1);
    EXPECT_EQ (processor->getUserCabIrIndex (1), 0);
    EXPECT_EQ (processor->getUserIRBankEntries(), juce::StringArray ({ "first" }));
    EXPECT_FALSE (selector (1).isLoading());
}
