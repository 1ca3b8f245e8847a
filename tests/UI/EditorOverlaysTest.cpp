// The tuner overlay's hosting, the info card, and the preset bar's hosting.
#include "EditorTestSupport.h"

#include "Tuner/TunerComponent.h"
#include "UI/ButtonLooks.h"
#include "UI/EditorPresetImpl.h"
#include "UI/Fonts.h"
#include "UI/InfoCard.h"

using namespace edtest;

using EditorOverlays = EditorFixture;

TEST_F (EditorOverlays, TunerHooksReachTheProcessor)
{
    editor->toggleTuner();
    auto* tuner = editor->getTunerOverlay();
    ASSERT_NE (tuner, nullptr);
    EXPECT_TRUE (processor->isTunerOpen());
    EXPECT_TRUE (editor->getTunerButton().getToggleState());
    // The reference is limited to 390 to 470: 500 becomes 470 and 300 becomes 390. The overlay has
    // to show the limited value too, not the one it asked for.
    tuner->onReferenceChanged (500.0f);
    EXPECT_EQ (processor->getTunerReference(), 470.0f);
    EXPECT_EQ (tuner->getReference(), 470.0f);
    tuner->onReferenceChanged (300.0f);
    EXPECT_EQ (processor->getTunerReference(), 390.0f);

    // A press without a release, because the press closes the overlay and a release would go to a
    // catcher that may be gone. The tuner pointer must not be used after this.
    press (*editor->getTunerClickCatcher()); // a click outside closes it
    EXPECT_EQ (editor->getTunerOverlay(), nullptr);
    EXPECT_FALSE (processor->isTunerOpen());
    EXPECT_FALSE (editor->getTunerButton().getToggleState());
}

TEST_F (EditorOverlays, MuteIsKeptWithinAnEditorAndOnInANewOne)
{
    editor->toggleTuner();
    // This reference belongs to the first overlay. The overlay is rebuilt on reopening, so the
    // later checks fetch the button again.
    auto& mute = editor->getTunerOverlay()->getMuteButton();
    EXPECT_TRUE (mute.getToggleState());
    EXPECT_TRUE (processor->tunerMuted.load());
    click (mute);
    EXPECT_FALSE (processor->tunerMuted.load());
    editor->toggleTuner();
    EXPECT_FALSE (processor->tunerMuted.load()) << "never muted while closed";
    // Reopening in the same editor must bring back the user's choice, MUTE off, and not the
    // default.
    editor->toggleTuner();
    EXPECT_FALSE (editor->getTunerOverlay()->getMuteButton().getToggleState()) << "kept within the editor";

    reopen(); // closed with the overlay open: the new editor reopens it, with MUTE on
    ASSERT_NE (editor->getTunerOverlay(), nullptr);
    EXPECT_TRUE (editor->getTunerOverlay()->getMuteButton().getToggleState());
    EXPECT_TRUE (processor->tunerMuted.load());
    click (editor->getTunerOverlay()->getCloseButton());
    EXPECT_EQ (editor->getTunerOverlay(), nullptr);
    // This time MUTE was on when the overlay closed, so closing itself has to clear the
    // processor's flag, or the output would stay silent with no tuner showing.
    EXPECT_FALSE (processor->tunerMuted.load());
    EXPECT_FALSE (processor->isTunerOpen());
}

TEST_F (EditorOverlays, TunerAndInfoCardAreNeverOpenTogether)
{
    editor->toggleTuner();
    editor->toggleInfoCard();
    EXPECT_EQ (editor->getTunerOverlay(), nullptr);
    EXPECT_NE (editor->getInfoCard(), nullptr);
    // Opening the tuner has to remove both the card and its click catcher; a catcher left behind
    // would keep taking clicks meant for the editor.
    editor->keyPressed (juce::KeyPress ('T'));
    EXPECT_NE (editor->getTunerOverlay(), nullptr);
    EXPECT_EQ (editor->getInfoCard(), nullptr);
    EXPECT_EQ (editor->getInfoCardClickCatcher(), nullptr);

    // The overlay sits directly above its click catcher, above the pages and the top bar.
    const int overlay = editor->getIndexOfChildComponent (editor->getTunerOverlay());
    // A higher child index is nearer the front. The catcher sits one below the overlay and above
    // the pages and the tuner button, so a click beside the overlay reaches the catcher first.
    EXPECT_EQ (editor->getIndexOfChildComponent (editor->getTunerClickCatcher()), overlay - 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT (editor->getIndexOfChildComponent (editor->getPage (i)), overlay - 1);
    EXPECT_LT (editor->getIndexOfChildComponent (&editor->getTunerButton()), overlay - 1);
}

TEST_F (EditorOverlays, ShortcutsButtonTwiceRestoresTheSwitch)
{
    auto& state = processor->getValueTreeState();
    juce::String launched;
    // The launcher is shared beyond this test, so it is saved here and put back at the end. The
    // replacement records the address instead of opening a browser.
    auto savedLauncher = InfoCard::browserLauncher();
    InfoCard::browserLauncher() = [&launched] (const juce::String& url) { launched = url; };

    editor->toggleInfoCard();
    auto* card = editor->getInfoCard();
    ASSERT_NE (card, nullptr);
    EXPECT_TRUE (card->getVersionLabel().getText().startsWith ("orvVIX v1.5.0"));
    auto shortcutsColour = [] (InfoCard& c)
    {
        // The sample is taken 12 pixels in from the button's left edge at mid-height, to read its
        // fill and not the lettering in the middle.
        const auto at = c.getShortcutsButton().getBounds().getCentre().withX (c.getShortcutsButton().getX() + 12);
        return paint (c).getPixelAt (at.x, at.y);
    };
    EXPECT_EQ (shortcutsColour (*card), juce::Colour (0xFFD368AC)) << "on: the accent";
    click (card->getShortcutsButton());
    EXPECT_EQ (shortcutsColour (*card), juce::Colour (0xFF2D2D2D)) << "off, redrawn at once";
    EXPECT_FALSE (OrvVixAmpAudioProcessorEditor::getUiShortcutsEnabled (state));
    // The property tells the button's look which state to draw, so it has to change together with
    // the stored switch.
    EXPECT_FALSE ((bool) card->getShortcutsButton().getProperties()[orvLAB::ui::lookProperties::infoButtonOn]);
    editor->toggleInfoCard();
    editor->toggleInfoCard(); // a new card starts from the switch
    // The earlier card pointer is stale after the two toggles, so the card is fetched again.
    EXPECT_FALSE ((bool) editor->getInfoCard()->getShortcutsButton().getProperties()[orvLAB::ui::lookProperties::infoButtonOn]);
    click (editor->getInfoCard()->getShortcutsButton());
    EXPECT_TRUE (OrvVixAmpAudioProcessorEditor::getUiShortcutsEnabled (state));

    click (editor->getInfoCard()->getManualButton());
    EXPECT_TRUE (launched.endsWith ("/manuals"));
    EXPECT_TRUE (launched.contains (".example"));
    InfoCard::browserLauncher() = savedLauncher;
}

TEST_F (EditorOverlays, AFailedTypefaceMarksTheVersion)
{
    struct Case
    {
        bool missing;
        const char* version;
    };
    // A new card is opened for each case, after the override is set. A missing typeface is shown
    // by an asterisk after the version.
    for (const auto& c : { Case { false, "orvVIX v1.5.0" }, Case { true, "orvVIX v1.5.0*" } })
    {
        setEmbeddedTypefaceMissingOverride (c.missing);
        editor->toggleInfoCard();
        EXPECT_EQ (editor->getInfoCard()->getVersionLabel().getText(), c.version);
        editor->toggleInfoCard();
    }
    // An empty optional removes the override, so later tests see the real typeface state again.
    setEmbeddedTypefaceMissingOverride (std::nullopt);
}

using PresetHosting = EditorFixture;

TEST_F (PresetHosting, BarShowsThePresetAndItsModifiedMarkAtOnce)
{
    processor->timerCallback(); // the first tick's default preset
    testutil::pumpMessages (20);
    auto* bar = editor->getPresetController()->getBar();
    EXPECT_EQ (bar->getDisplayedText(), "Default");
    // The path includes its folder, while the bar shows just the last part, "Default".
    processor->commitCurrentPreset ("Factory/Default");
    testutil::setPlain (*processor, "ampCh1Bass", 2.0f);
    ASSERT_TRUE (processor->isPresetModified());
    testutil::pumpMessages (60); // the change broadcast, without any editor tick
    EXPECT_EQ (bar->getDisplayedText(), "Default *");
}

TEST_F (PresetHosting, DefaultPresetWaitEndsOnTheTickTheFileAppears)
{
    // The processor's first tick in the fixture has already installed the presets, so the file is
    // removed before a new editor looks for it.
    ASSERT_TRUE (processor->getPresetRootFolder().getChildFile ("Factory/Default.orv").deleteFile());
    reopen();
    EXPECT_TRUE (editor->isWaitingForDefaultPreset());
    // Three ticks without the file must not end the wait; once the file exists, a single tick has
    // to.
    tick (*editor, clock, 3);
    EXPECT_TRUE (editor->isWaitingForDefaultPreset());
    processor->installShippedPresetsNow();
    tick (*editor, clock);
    EXPECT_FALSE (editor->isWaitingForDefaultPreset());
}

TEST_F (PresetHosting, ABarClickFlashesItAndAChildClickDoesNot)
{
    auto* bar = editor->getPresetController()->getBar();
    click (bar->getDisplayButton());
    // A start time of 0 means that no flash is running.
    EXPECT_EQ (editor->getPresetBarFlashStartMs(), 0u);
    // The event names the bar itself as its component, unlike the click above, which went to a
    // button inside it.
    editor->mouseDown (mouseEvent (*bar, { 2.0f, 2.0f }, leftButton()));
    EXPECT_EQ (editor->getPresetBarFlashStartMs(), clock.now);

    // 0.3 x (1 - t / 300) of #FF7A7A7A over the bar; gone at 300 ms.
    auto barPixel = [this, bar]
    {
        return paint (*editor).getPixelAt (bar->getX() + 2, bar->getBottom() - 20);
    };
    // Painted with the clock still at the start time, so the overlay has its full strength of 0.3;
    // at 300 ms the formula gives 0.
    const auto flashing = barPixel();
    clock.advance (300);
    const auto after = barPixel();
    EXPECT_NE (flashing, after);
    // No editor tick has run since the flash began, so moving the clock and painting are enough to
    // end it.
    EXPECT_EQ (editor->getPresetBarFlashStartMs(), 0u);
}

TEST_F (PresetHosting, LoadingAPresetRunsThePostLoadHook)
{
    processor->installShippedPresetsNow();
    tick (*editor, clock);
    auto* provider = editor->getPresetProvider();
    // A path that leaves the preset folder and a preset that does not exist are both refused, and
    // a refused load must not start the flash.
    EXPECT_FALSE (provider->loadPreset ("../outside"));
    EXPECT_FALSE (provider->loadPreset ("User/None such"));
    EXPECT_EQ (editor->getPresetBarFlashStartMs(), 0u);
    ASSERT_TRUE (editor->getPresetController()->loadPreset ("Factory/Default"));
    // The flash start time serves as the sign that the hook ran.
    EXPECT_EQ (editor->getPresetBarFlashStartMs(), clock.now);
    // The flag must be down again once the load returns.
    EXPECT_FALSE (editor->presetOperationInProgress);
    EXPECT_EQ (processor->getCurrentPresetPath(), "Factory/Default");
    EXPECT_FALSE (processor->isPresetModified());
}
