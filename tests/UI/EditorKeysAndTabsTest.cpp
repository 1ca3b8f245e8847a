// Keyboard shortcuts with and without the shortcut switch, and the tab buttons' clicks.
#include "EditorTestSupport.h"

#include "Tuner/TunerComponent.h"
#include "UI/Pages/Pages.h"

using namespace edtest;

using EditorKeys = EditorFixture;

TEST_F (EditorKeys, ShortcutsFollowTheSwitch)
{
    struct Case
    {
        int key;
        bool usedWhenOff, usedWhenOn;
    };
    const Case cases[] { { 'T', true, true }, { 'I', true, true }, { 'M', false, true }, { 'P', false, true },
                         { 'A', false, true }, { 'C', false, true }, { 'S', false, true }, { 'X', false, false },
                         { 'p', false, true }, { 't', true, true } };
    auto& state = processor->getValueTreeState();
    for (bool on : { false, true })
        for (const auto& c : cases)
        {
            // The cases share one editor, so pages and overlays change as the loop runs. The
            // return value is all that is checked, and it must not depend on that state.
            OrvVixAmpAudioProcessorEditor::setUiShortcutsEnabled (state, on);
            EXPECT_EQ (editor->keyPressed (juce::KeyPress (c.key)), on ? c.usedWhenOn : c.usedWhenOff)
                << (char) c.key << " shortcuts " << on;
        }
}

TEST_F (EditorKeys, AbsentSwitchCountsAsOnAndIsWrittenOnOpening)
{
    auto& state = processor->getValueTreeState();
    // Nothing in this test has written the property; opening the fixture's editor put it there.
    EXPECT_TRUE (state.state.hasProperty ("uiShortcutsEnabled"));
    // With the property removed, the getter has to fall back to on, and the S key has to act
    // accordingly by selecting page 3.
    state.state.removeProperty ("uiShortcutsEnabled", nullptr);
    EXPECT_TRUE (OrvVixAmpAudioProcessorEditor::getUiShortcutsEnabled (state));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('S')));
    EXPECT_EQ (editor->getCurrentTab(), 3);
}

TEST_F (EditorKeys, KeysSelectPagesAndToggle)
{
    const std::pair<int, int> pages[] { { 'P', 0 }, { 'A', 1 }, { 'C', 2 }, { 's', 3 } };
    for (const auto& [key, page] : pages)
    {
        editor->keyPressed (juce::KeyPress (key));
        EXPECT_EQ (editor->getCurrentTab(), page);
        EXPECT_EQ (processor->getLastTab(), page);
        // The current tab, the tab stored in the processor and the visible page have to agree
        // after each key, with exactly one page showing.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (editor->getPage (i)->isVisible(), i == page);
    }

    // The same key opens and closes the overlay, and the second press is lower-case to show that
    // case does not matter.
    editor->keyPressed (juce::KeyPress ('T'));
    EXPECT_NE (editor->getTunerOverlay(), nullptr);
    editor->keyPressed (juce::KeyPress ('t'));
    EXPECT_EQ (editor->getTunerOverlay(), nullptr);

    editor->keyPressed (juce::KeyPress ('I'));
    EXPECT_TRUE (editor->getAmpView()->isAdvancedPanelOpen());
}

TEST_F (EditorKeys, ChannelKeyIsOneGestureInEitherCase)
{
    // The counter listens for the whole test, so its totals cover both presses.
    GestureCounter gestures (parameter ("channelSwitch"));
    editor->keyPressed (juce::KeyPress ('m'));
    EXPECT_EQ (raw (*processor, "channelSwitch"), 1.0f);
    editor->keyPressed (juce::KeyPress ('M'));
    EXPECT_EQ (raw (*processor, "channelSwitch"), 0.0f);
    // Two presses give two begins, two ends and two value changes: each toggle is one complete
    // gesture, which a host can record as a single edit.
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_EQ (gestures.changes, 2);

    OrvVixAmpAudioProcessorEditor::setUiShortcutsEnabled (processor->getValueTreeState(), false);
    // With the switch off the key must be reported as unused and must also leave the parameter
    // alone.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('M')));
    EXPECT_EQ (raw (*processor, "channelSwitch"), 0.0f);
}

TEST_F (EditorKeys, RemembersTheTabAndClampsAStoredSeven)
{
    editor->selectTab (2);
    // The new editor gets its page from the processor, which outlives the old one.
    reopen();
    EXPECT_EQ (editor->getCurrentTab(), 2);

    // The editor is closed before the state is replaced, so what the reopened one shows comes from
    // the restored state.
    editor.reset();
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // The saved state is unpacked to XML, given an out-of-range tab and packed again, so 7 arrives
    // through the normal restore path. With pages 0 to 3, it has to end as 3.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("uiLastTab", 7);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    processor->setStateInformation (edited.getData(), (int) edited.getSize());
    reopen();
    EXPECT_EQ (editor->getCurrentTab(), 3);
    EXPECT_TRUE (editor->getPage (3)->isVisible());
}

using EditorTabs = EditorFixture;

TEST_F (EditorTabs, ClickSelectsAndBypassClicksToggleWithoutSelecting)
{
    GestureCounter gestures (parameter ("tabBypassCab"));
    auto& cabs = editor->getTabButton (2);
    click (cabs);
    EXPECT_EQ (editor->getCurrentTab(), 2);
    // A plain click selects the page and must not touch the bypass parameter.
    EXPECT_EQ (gestures.changes, 0);

    // Starting from another page makes an unwanted selection visible: if a bypass click selected
    // its tab, the current tab would become 2.
    editor->selectTab (0);
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                       leftButton (juce::ModifierKeys::ctrlModifier) })
    {
        // The value is read again in each round because the first bypass click has already flipped
        // it.
        const float before = raw (*processor, "tabBypassCab");
        click (cabs, mods);
        EXPECT_NE (raw (*processor, "tabBypassCab"), before);
        EXPECT_EQ (editor->getCurrentTab(), 0) << "a bypass click selects nothing";
    }
    // One gesture for the right click and one for the ctrl click; the plain click at the start
    // adds none.
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
}

TEST_F (EditorTabs, LeftDoubleClickSelectsAndTogglesOnce)
{
    auto& sfx = editor->getTabButton (3);
    const auto centre = sfx.getLocalBounds().getCentre().toFloat();
    // These calls follow JUCE's order for a double-click: press, release, second press and release
    // with a click count of 2, then the double-click callback.
    sfx.mouseDown (mouseEvent (sfx, centre, leftButton()));
    sfx.mouseUp (mouseEvent (sfx, centre, {}));
    sfx.mouseDown (mouseEvent (sfx, centre, leftButton(), 2));
    sfx.mouseUp (mouseEvent (sfx, centre, {}, 2));
    sfx.mouseDoubleClick (mouseEvent (sfx, centre, {}, 2));
    EXPECT_EQ (editor->getCurrentTab(), 3);
    // If both the second click and the callback toggled, the value would be back where it started.
    EXPECT_EQ (raw (*processor, "tabBypassSfx"), 1.0f);
}

TEST_F (EditorTabs, IconShowsOffWhileBypassedAlsoAfterAHostChange)
{
    auto& amps = editor->getTabButton (1);
    const auto on = paint (amps);
    parameter ("tabBypassAmp").setValueNotifyingHost (1.0f);
    pumpPoller (*editor);
    EXPECT_TRUE (amps.isBypassed());
    const auto off = paint (amps);
    // Pixels are compared rather than just the flag, because the flag could change without a
    // different icon being drawn.
    int differing = 0;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            differing += on.getPixelAt (x, y) != off.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 50) << "the OFF icon replaces the ON icon";
    // The right click starts from the host's value of 1, so the toggle has to bring it back to 0.
    // The poller pass then carries that to the button.
    click (amps, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    pumpPoller (*editor);
    EXPECT_FALSE (amps.isBypassed());
}

TEST (TabViewPaint, WithoutArtIsBlack)
{
    // A page made on its own has no background image, so its paint has to fill the area itself.
    TabView page;
    page.setSize (20, 10);
    EXPECT_FALSE (page.getBackgroundImage().isValid());
    EXPECT_EQ (paint (page).getPixelAt (5, 5), juce::Colours::black);
}
