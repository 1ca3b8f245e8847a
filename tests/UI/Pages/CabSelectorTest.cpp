// The cab selector: its lists, menu, steps, start-up choice, flash, and how it follows
// changes of its slot made elsewhere (restores, automation, the other slot's load).
#include "PageTestSupport.h"

#include "DSP/BuiltInCabIrs.h"
#include "UI/EditorPresetImpl.h"
#include "UI/HoverAnimation.h"

using namespace pagetest;

namespace
{
// Gives the tests both slots' selectors and a user IR bank made of names. It also closes the
// shared popup at the end, so a menu that a test leaves open does not reach the next one.
struct Selector : PageFixture
{
    CabSelector& s1() { return *cab().getSelector (1); }
    CabSelector& s2() { return *cab().getSelector (2); }
    juce::String shown (CabSelector& s) { return s.getComboBox().getText(); }

    void useBank (std::initializer_list<const char*> names)
    {
        // The bank goes to the processor first, since the refresh that follows is what makes the
        // selectors look at it.
        processor->setUserIRBank (bankOf (names));
        cab().refreshSelectors(); // the selectors see the new bank
    }

    void closeMenus()
    {
        // Dismissing only starts the closing; the popup goes while messages are pumped.
        orvLAB::presets::dismissSharedPopup();
        uitest::pumpMessages (20);
    }
    // Runs before the base fixture is destroyed, also when an ASSERT ended the test early.
    ~Selector() override { closeMenus(); }
};

// Separators become "---", so one comparison covers the order of the rows as well as their texts.
juce::StringArray texts (const std::vector<orvLAB::presets::SharedMenuItem>& items)
{
    juce::StringArray out;
    for (const auto& i : items)
        out.add (i.separator ? "---" : i.text);
    return out;
}

// Counts over the whole menu, so a stale tick on a second row is found too.
int tickedCount (const std::vector<orvLAB::presets::SharedMenuItem>& items)
{
    int n = 0;
    for (const auto& i : items)
        n += i.ticked ? 1 : 0;
    return n;
}
} // namespace

TEST_F (Selector, TheBuiltInListFollowsTheCatalogue)
{
    const auto& catalogue = builtInCabIrs();
    auto& box = s1().getComboBox();
    ASSERT_EQ (box.getNumItems(), (int) catalogue.size());
    // Pins the number itself, because the tests below use 26 as the last cab and 27 as the first
    // invalid index.
    ASSERT_EQ (box.getNumItems(), 26);
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        // Ids are the one-based cab index; a ComboBox keeps id 0 for "nothing selected".
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), catalogue[(size_t) i].name);
    }
    EXPECT_EQ (s1().getSelectedIndex(), juce::roundToInt (raw ("cab1Index")));
}

// Three rows come before the list, so entry n sits at items[n + 2]: built-in cab 4 at 6, user IR 2
// at 4.
TEST_F (Selector, TheMenuHasTheActionsASeparatorAndTheListWithOneTick)
{
    s1().selectFactoryCab (4);
    auto items = s1().cabMenuItems();
    ASSERT_EQ (items.size(), 3u + 26u);
    EXPECT_EQ (items[0].text, "Select User IRs");
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[1].text, "Reload Factory IRs");
    EXPECT_FALSE (items[1].enabled); // only in user mode
    EXPECT_TRUE (items[2].separator);
    EXPECT_EQ (items[3].text, builtInCabIrs()[0].name);
    EXPECT_EQ (tickedCount (items), 1);
    EXPECT_TRUE (items[3 + 3].ticked);

    useBank ({ "alpha", "Beta", "gamma" });
    s1().showUserIr (2);
    items = s1().cabMenuItems();
    EXPECT_EQ (texts (items), juce::StringArray ({ "Select User IRs", "Reload Factory IRs", "---", "alpha", "Beta", "gamma" }));
    EXPECT_TRUE (items[1].enabled);
    EXPECT_EQ (tickedCount (items), 1);
    EXPECT_TRUE (items[4].ticked);

    // Choosing a row selects it; "Reload Factory IRs" goes back to built-in cab 1.
    items[5].action();
    EXPECT_EQ (shown (s1()), "User: gamma");
    EXPECT_EQ (processor->getUserCabIrIndex (1), 3);
    // Leaves 9 in the parameter before user mode, so the 1 found afterwards must come from the
    // action and not from a return to the stored cab.
    s1().selectFactoryCab (9);
    s1().showUserIr (1);
    // The items are built again, since this row is enabled only when the menu is made in user
    // mode.
    s1().cabMenuItems()[1].action();
    EXPECT_FALSE (s1().isInUserMode());
    EXPECT_EQ (s1().getSelectedIndex(), 1);
    EXPECT_EQ (raw ("cab1Index"), 1.0f);
    EXPECT_EQ (processor->getUserCabIrIndex (1), 0);
}

// Entry n is at row n + 2, so the row above it is n + 1: 12 for cab 11, 27 for cab 26. Cabs 1 and
// 10 leave the menu at its top.
TEST_F (Selector, TheMenuScrollsToTheEntryAboveTheChoice)
{
    struct Case
    {
        int builtIn;
        int row;
    };
    for (const auto& c : { Case { 1, 0 }, Case { 10, 0 }, Case { 11, 12 }, Case { 26, 27 } })
    {
        s1().selectFactoryCab (c.builtIn);
        EXPECT_EQ (s1().menuScrollRow(), c.row) << c.builtIn;
    }
    useBank ({ "a", "b", "c", "d", "e" });
    // The builtIn field holds a user index here. For IR 1 the row above would be the separator, so
    // the result stops at 3, the first entry; IR 5 gives 6.
    for (const auto& c : { Case { 1, 3 }, Case { 2, 3 }, Case { 5, 6 } })
    {
        s1().showUserIr (c.builtIn);
        EXPECT_EQ (s1().menuScrollRow(), c.row) << c.builtIn;
    }
}

TEST_F (Selector, TheMenuOpensBesideItsSelectorOnceAndHoldsTheHoverColour)
{
    EXPECT_EQ (s1().menuTargetArea(), juce::Rectangle<int> (48 + 22, 144 + 392, 384, 40));
    EXPECT_EQ (s2().menuTargetArea(), juce::Rectangle<int> (560 - 24, 144 + 392, 384, 40));

    auto& box = s1().getComboBox();
    box.mouseDown (uitest::mouseEvent (box, centreOf (box), left()));
    EXPECT_TRUE (s1().isMenuOpen());
    auto* popup = orvLAB::presets::getOpenSharedPopup();
    ASSERT_NE (popup, nullptr);
    const auto firstFlash = s1().getFlashStart();
    // The flash start is taken from this clock, so without the step the second flash could not be
    // told from the first.
    clock.advance (100);
    box.mouseDown (uitest::mouseEvent (box, centreOf (box), left()));
    EXPECT_EQ (orvLAB::presets::getOpenSharedPopup(), popup); // no second menu
    EXPECT_NE (s1().getFlashStart(), firstFlash);              // but a new flash

    // Held hovered while the menu is open, even without the mouse.
    for (int i = 0; i < 20; ++i)
    {
        clock.advance (16);
        tickHoverFaders (clock.now);
    }
    const auto image = edtest::paint (s1().getPrevButton());
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colour (0xFF4C4C4C));

    closeMenus();
    EXPECT_FALSE (s1().isMenuOpen());
    for (int i = 0; i < 20; ++i)
    {
        clock.advance (16);
        tickHoverFaders (clock.now);
    }
    EXPECT_EQ (edtest::paint (s1().getPrevButton()).getPixelAt (20, 20), juce::Colour (0xFF383838));
}

// The popup outlives the selector that opened it, so its closing must not reach back into the
// destroyed object.
TEST_F (Selector, ADismissAfterTheSelectorIsGoneDoesNothing)
{
    auto& box = s1().getComboBox();
    box.mouseDown (uitest::mouseEvent (box, centreOf (box), left()));
    ASSERT_NE (orvLAB::presets::getOpenSharedPopup(), nullptr);
    editor.reset(); // asks the popup to close; it goes later, after the selector
    // The late closing happens here; a callback that still used the selector would touch freed
    // memory.
    uitest::pumpMessages (50);
    EXPECT_EQ (orvLAB::presets::getOpenSharedPopup(), nullptr);
}

// The arrows wrap within the list in use: 26 to 1 and back for the built-in cabs, 3 to 1 and back
// for a bank of three.
TEST_F (Selector, ArrowsWrapInBothModes)
{
    s1().selectFactoryCab (26);
    s1().getNextButton().triggerClick();
    // The button's click arrives as a message, while stepBack and stepForward below act at once.
    uitest::pumpMessages (5);
    EXPECT_EQ (s1().getSelectedIndex(), 1);
    EXPECT_EQ (raw ("cab1Index"), 1.0f);
    s1().stepBack();
    EXPECT_EQ (s1().getSelectedIndex(), 26);

    useBank ({ "a", "b", "c" });
    s1().showUserIr (3);
    s1().stepForward();
    EXPECT_EQ (s1().getSelectedIndex(), 1);
    EXPECT_EQ (shown (s1()), "User: a");
    s1().stepBack();
    EXPECT_EQ (s1().getSelectedIndex(), 3);
    EXPECT_EQ (processor->getUserCabIrIndex (1), 3);
    EXPECT_EQ (raw ("cab1Index"), 26.0f); // user mode leaves the parameter alone
}

// Index 3 is kept although there is no bank to check it against, and a step does not change it, as
// there is no list to wrap in.
TEST_F (Selector, AnEmptyBankInUserModeOnlyFlashes)
{
    s1().showUserIr (3); // no bank: "User cabs"
    EXPECT_EQ (shown (s1()), "User cabs");
    // Moves the clock on, so the flash start compared below can only come from the step.
    clock.advance (500);
    s1().stepForward();
    EXPECT_EQ (s1().getUserIndex(), 3);
    EXPECT_EQ (s1().getFlashStart(), clock.now);
    s1().setUserMode (true); // acts as off with an empty bank
    EXPECT_FALSE (s1().isInUserMode());
    EXPECT_EQ (s1().getSelectedIndex(), 1);
}

// Stored values from 1 to 26 are kept. Outside that range slot 1 falls back to cab 1 and slot 2 to
// cab 7, so the two slots do not fall back to the same cab.
TEST (SelectorStart, SlotsStartOnTheStoredCabOrTheirFallback)
{
    EXPECT_EQ (CabSelector::startingBuiltInCab (1, 5), 5);
    EXPECT_EQ (CabSelector::startingBuiltInCab (1, 0), 1);
    EXPECT_EQ (CabSelector::startingBuiltInCab (1, 99), 1);
    EXPECT_EQ (CabSelector::startingBuiltInCab (2, 0), 7);
    EXPECT_EQ (CabSelector::startingBuiltInCab (2, 27), 7);

    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor processor;
    // No parameter has this id. The selector must still be built and show slot 1's fallback.
    CabSelector missing (processor, "noSuchIndex", "CAB 1");
    EXPECT_EQ (missing.getSelectedIndex(), 1);
    EXPECT_EQ (missing.getComboBox().getText(), builtInCabIrs()[0].name);
}

// No-break blanks count like spaces and tabs, and a run may mix them: the figure and narrow ones
// together become a single space. Blanks at the end are dropped altogether.
TEST (SelectorText, BlankRunsCollapseToOneSpace)
{
    const juce::String nbsp (juce::CharPointer_UTF8 ("\xc2\xa0")), figure (juce::CharPointer_UTF8 ("\xe2\x80\x87")),
        narrow (juce::CharPointer_UTF8 ("\xe2\x80\xaf"));
    EXPECT_EQ (CabSelector::collapseBlanks ("User: My  Cab"), "User: My Cab");
    EXPECT_EQ (CabSelector::collapseBlanks ("User: a" + nbsp + " b" + figure + narrow + "c  "), "User: a b c");
    EXPECT_EQ (CabSelector::collapseBlanks ("User: \t x"), "User: x");
    EXPECT_EQ (CabSelector::collapseBlanks (""), "");
}

// The double blank stays in the bank's name; only the text shown is collapsed. showUserIr finds
// the name in the new bank without a refresh in between.
TEST_F (Selector, UserNamesAreShownCollapsed)
{
    processor->setUserIRBank (bankOf ({ "Big  Room" }));
    s1().showUserIr (1);
    EXPECT_EQ (shown (s1()), "User: Big Room");
}

TEST_F (Selector, TheFlashPeaksAt50MsAndEndsAt350)
{
    auto& s = s1();
    auto centre = [&] { return edtest::paint (s).getPixelAt (200, 20); };
    const auto idle = centre();
    s.flashHighlight();
    clock.advance (50);
    const auto peak = centre();
    // At the peak the colour is 40% of the way to white: a red of 56 would become 56 + 199 * 0.4,
    // about 136.
    EXPECT_NEAR (peak.getRed(), idle.getRed() + (255 - idle.getRed()) * 0.4f, 2.0f);
    EXPECT_TRUE (s.isFlashing (clock.now));
    // Now 300 ms in: the flash still counts as running, and its colour must lie between idle and
    // peak.
    clock.advance (250);
    EXPECT_TRUE (s.isFlashing (clock.now));
    EXPECT_GT (centre().getRed(), idle.getRed());
    EXPECT_LT (centre().getRed(), peak.getRed());
    clock.advance (50);
    EXPECT_FALSE (s.isFlashing (clock.now));
    EXPECT_EQ (centre(), idle);
    // The start time is back at 0, the value for no flash.
    EXPECT_EQ (s.getFlashStart(), 0u);
}

// In user mode the index parameter only holds the built-in choice. Automating it must change
// neither the text nor the IR the processor plays, or the box would name a cab that is not heard.
TEST_F (Selector, AutomationOfTheIndexInUserModeKeepsNamingTheUserIr)
{
    useBank ({ "a", "b" });
    s1().showUserIr (2);
    set ("cab1Index", 12); // host automation while the user IR plays
    settle();
    EXPECT_TRUE (s1().isInUserMode());
    EXPECT_EQ (shown (s1()), "User: b");
    EXPECT_EQ (s1().getSelectedIndex(), 2);
    EXPECT_EQ (processor->getUserCabIrIndex (1), 2);
}

TEST_F (Selector, ChangesOfTheSlotMadeElsewhereAreShown)
{
    useBank ({ "a", "b", "c" });
    s1().showUserIr (3);
    processor->clearUserCabIr (1); // not through the selector
    // The slot has left user mode, so the refresh must take its choice from this parameter.
    set ("cab1Index", 5);
    cab().refreshSelectors();
    EXPECT_FALSE (s1().isInUserMode());
    EXPECT_EQ (s1().getSelectedIndex(), 5);

    processor->selectUserCabIr (2, 2);
    cab().refreshSelectors();
    EXPECT_TRUE (s2().isInUserMode());
    EXPECT_EQ (shown (s2()), "User: b");

    // A new bank without slot 2's file takes it back to its built-in cab.
    processor->setUserIRBank (bankOf ({ "x", "y" }));
    // Both start with values the call must replace, so an answer that leaves them untouched fails.
    bool isUser = true;
    int index = 0;
    // Asked without a refresh after the bank change. The new bank also has a second entry, so
    // holding on to index 2 would silently name a different IR.
    ASSERT_TRUE (cab().getCabSelection (2, isUser, index));
    EXPECT_FALSE (isUser);
    EXPECT_EQ (index, juce::roundToInt (raw ("cab2Index")));
}

// A change of the slot made elsewhere (a host restore) and a click before the editor's next
// tick: the arrows and the menu start from what plays, not from what the box still shows.
TEST_F (Selector, ArrowsAndTheMenuStartFromWhatPlaysBeforeTheNextTick)
{
    useBank ({ "a", "b", "c" });
    s1().selectFactoryCab (5);
    processor->selectUserCabIr (1, 2);
    // The box still shows built-in cab 5 while user IR 2 plays. The step must give IR 3; starting
    // from the box would give cab 6 and write the parameter.
    s1().stepForward();
    EXPECT_EQ (shown (s1()), "User: c");
    EXPECT_EQ (processor->getUserCabIrIndex (1), 3);
    EXPECT_EQ (raw ("cab1Index"), 5.0f);

    processor->clearUserCabIr (1);
    // The other way round: the box shows "User: c" but the slot is back on its built-in cab, so
    // the step goes from the stored 5 to 4.
    s1().stepBack();
    EXPECT_FALSE (s1().isInUserMode());
    EXPECT_EQ (raw ("cab1Index"), 4.0f);
    EXPECT_EQ (processor->getUserCabIrIndex (1), 0);

    processor->selectUserCabIr (1, 1);
    // Opening the menu brings the box up to date first, so its text and the scroll row both belong
    // to IR 1.
    s1().showCabMenu();
    EXPECT_EQ (shown (s1()), "User: a");
    EXPECT_EQ (s1().menuScrollRow(), 3);
}

// While a load runs the box shows its progress in place of the choice, as if that were
// its text, and the choice comes back once the load ends.
TEST_F (Selector, TheLoadingStateShowsProgressInTheBox)
{
    auto& box = s1().getComboBox();
    const auto choice = edtest::paint (box);
    s1().setLoadingState (3, 40);
    EXPECT_EQ (s1().loadingText(), "Loading 3/40");
    const auto loading = edtest::paint (box);
    s1().clearLoadingState();
    EXPECT_EQ (s1().loadingText(), "");
    EXPECT_EQ (differingPixels (edtest::paint (box), choice, choice.getBounds()), 0);

    // Set after the loading state is cleared, so the box draws this as its ordinary text. No
    // differing pixel means the progress is drawn with the same font, colour and place.
    box.setText ("Loading 3/40", juce::dontSendNotification);
    EXPECT_EQ (differingPixels (edtest::paint (box), loading, loading.getBounds()), 0);
    // Guards the two checks above, which would also pass if the loading state drew nothing new.
    EXPECT_GT (differingPixels (choice, loading, loading.getBounds()), 0);
}

// Saves one slot on a user IR and one on a built-in cab, moves both away, then loads. Each slot
// must come back in its own mode, with the selectors showing it.
TEST_F (Selector, ThePresetProviderReadsAndRestoresTheSlotsThroughTheSelectors)
{
    const auto folder = testutil::makeUniqueTempFolder ("orv-selector-irs");
    juce::Array<juce::File> files;
    for (auto* name : { "Alpha", "Bravo" })
    {
        auto* out = new juce::MemoryOutputStream();
        juce::WavAudioFormat wav;
        // The writer takes over the stream and deletes it, so out may be used only while the
        // writer lives.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out, 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> impulse (1, 64);
        impulse.clear();
        impulse.setSample (0, 0, 0.9f);
        writer->writeFromAudioSampleBuffer (impulse, 0, 64);
        // Brings the WAV header up to date with the samples written; the stream is copied to the
        // file while the writer still exists.
        writer->flush();
        auto file = folder.getChildFile (juce::String (name) + ".wav");
        file.replaceWithData (out->getData(), out->getDataSize());
        files.add (file);
    }
    UserIrLoadRequest request;
    for (auto& f : files)
        request.files.add (f.getFullPathName());
    // The bank is decoded from the files just written, in the order they were added, so index 2 is
    // Bravo.
    processor->setUserIRBank (std::move (decodeUserIrFiles (request, {}).records));
    s1().showUserIr (2);
    s2().selectFactoryCab (11);

    auto* provider = editor->getPresetProvider();
    ASSERT_TRUE (provider->savePreset ("User/Selectors", true));
    const auto saved = provider->getFileForPreset ("User/Selectors").loadFileAsString();
    EXPECT_TRUE (saved.contains ("cab1UseUser=\"1\"")) << saved;
    EXPECT_TRUE (saved.contains ("cab1UserIndex=\"2\""));
    EXPECT_TRUE (saved.contains ("cab2UseUser=\"0\""));

    // Both slots now differ from what was saved, so the checks after the load cannot pass on
    // leftover state.
    s1().selectFactoryCab (3);
    s2().selectFactoryCab (4);
    ASSERT_TRUE (provider->loadPreset ("User/Selectors"));
    EXPECT_TRUE (s1().isInUserMode());
    EXPECT_EQ (shown (s1()), "User: Bravo");
    EXPECT_FALSE (s2().isInUserMode());
    EXPECT_EQ (s2().getSelectedIndex(), 11);
    folder.deleteRecursively();
}
