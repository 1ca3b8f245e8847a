// The main window and its content (under Xvfb only, see WindowTestRig.h).
#include <gtest/gtest.h>

#include "WindowTestRig.h"

#include "Processor/PluginProcessor.h"
#include "Standalone/StandaloneMessageDialog.h"
#include "Standalone/StandaloneWindow.h"

using namespace standalonetest;
using juce::orvvix_standalone::OrvStandaloneWindow;

namespace
{
juce::Rectangle<int> userArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}
} // namespace

// A case seeds the settings before the window is built, and the expected corner is worked out from
// the real screen area. Only a full pair of coordinates counts as a stored position; half a pair
// centres the window. A position beyond the screen is pulled back inside: for a window 1000 wide
// on an area from 0 to 1280, x 5000 becomes 1280 - 1000 = 280, and y -300 becomes the area's top.
// On an area narrower than the window, jmax keeps the left edge in view.
TEST (StandaloneWindow, PlacesItselfFromTheStoredPosition)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        const char* what;
        std::function<void (juce::PropertySet&)> seed;
        std::function<juce::Point<int> (juce::Rectangle<int> area, int w, int h)> expected;
    };
    const auto centred = [] (juce::Rectangle<int> a, int w, int h)
    { return juce::Point<int> (a.getX() + a.getWidth() / 2 - w / 2, a.getY() + a.getHeight() / 2 - h / 2); };
    const Case cases[] = {
        { "first start", {}, centred },
        { "windowX without windowY", [] (auto& s) { s.setValue ("windowX", 40); }, centred },
        { "a stored position", [] (auto& s) { s.setValue ("windowX", 40); s.setValue ("windowY", 30); },
          [] (auto, int, int) { return juce::Point<int> (40, 30); } },
        { "partly off-screen", [] (auto& s) { s.setValue ("windowX", 5000); s.setValue ("windowY", -300); },
          [] (juce::Rectangle<int> a, int w, int) { return juce::Point<int> (juce::jmax (a.getX(), a.getRight() - w), a.getY()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WindowRig w (c.seed);
        const auto b = w.window->getBounds();
        EXPECT_EQ (b.getPosition(), c.expected (userArea(), b.getWidth(), b.getHeight()));
        // The content stacks a banner of 49 pixels on an editor of 720, 769 in all, and both take
        // the full width of 992.
        EXPECT_EQ (w.content().getHeight(), 720 + 49);
        EXPECT_EQ (w.content().getWidth(), 992);
        EXPECT_EQ (w.content().getEditor()->getBounds(), juce::Rectangle<int> (0, 49, 992, 720));
        EXPECT_EQ (w.content().banner.getBounds(), juce::Rectangle<int> (0, 0, 992, 49));
    }
}

TEST (StandaloneWindow, EachOwnerWritesItsSettingsKeys)
{
    REQUIRE_DISPLAY();
    WindowRig w;
    w.window->setTopLeftPosition (70, 60);
    testutil::pumpMessages (50);
    // Read back after the pumping instead of assuming 70, 60, because the window system has the
    // last word on where a window ends up.
    const auto expected = w.window->getPosition();
    w.window = nullptr; // the window stores its position; its holder the device state
    EXPECT_EQ (w.rig.settings.getIntValue ("windowX", -1), expected.x);
    EXPECT_EQ (w.rig.settings.getIntValue ("windowY", -1), expected.y);
    EXPECT_TRUE (w.rig.settings.containsKey ("audioSetup"));
    // The fallback is true, so this fails also when the key was never written.
    EXPECT_FALSE (w.rig.settings.getBoolValue ("shouldMuteInput", true));
    EXPECT_FALSE (w.rig.settings.containsKey ("recordingsFolderPath"));
    EXPECT_FALSE (w.rig.settings.containsKey ("recordingsFolderPrompted"));
}

// An answer from the chooser marks the user as prompted, even a dismissal, but a path is stored
// only when a usable folder comes out of it. The last case names a folder two levels deep that
// doesn't exist beforehand, and it must count as valid afterwards.
TEST (StandaloneWindow, RecordingsFolderChooserAnswers)
{
    REQUIRE_DISPLAY();
    WindowRig w;
    EXPECT_FALSE (w.window->hasValidRecordingsFolder());
    struct Case
    {
        const char* what;
        juce::File result;
        bool completion;
        bool stored;
    };
    const auto file = w.rig.folder.getChildFile ("a file.txt");
    file.replaceWithText ("x");
    const Case cases[] = {
        { "dismissed", juce::File(), false, false },
        { "a file, not a folder", file, false, false },
        { "a new folder", w.rig.folder.getChildFile ("new/takes"), true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both keys are removed so that a case can't pass on what an earlier one stored.
        w.rig.settings.removeValue ("recordingsFolderPath");
        w.rig.settings.removeValue ("recordingsFolderPrompted");
        int answers = 0;
        // Starts as the opposite of the expected answer, so a callback that is never called can't
        // look right.
        bool answer = ! c.completion;
        w.window->recordingsFolderChosen (c.result, [&] (bool ok) { ++answers, answer = ok; });
        EXPECT_EQ (answers, 1);
        EXPECT_EQ (answer, c.completion);
        EXPECT_TRUE (w.rig.settings.getBoolValue ("recordingsFolderPrompted", false));
        EXPECT_EQ (w.rig.settings.containsKey ("recordingsFolderPath"), c.stored);
        EXPECT_EQ (w.window->hasValidRecordingsFolder(), c.stored);
    }
    EXPECT_EQ (w.window->getRecordingsFolder(), w.rig.folder.getChildFile ("new/takes"));
    // juce::File needs an absolute path, so a relative one in the settings has to read as no
    // folder at all.
    w.rig.settings.setValue ("recordingsFolderPath", "relative/path");
    EXPECT_EQ (w.window->getRecordingsFolder(), juce::File());
}

TEST (StandaloneWindow, RecWithoutAFolderAsksAndAClosedWindowIgnoresTheAnswer)
{
    REQUIRE_DISPLAY();
    WindowRig w;
    w.content().banner.recordButton.triggerClick();
    // triggerClick only posts the click; the button's handler runs when the message loop does.
    testutil::pumpMessages (50);
    ASSERT_NE (w.window->getRecordingsFolderChooser(), nullptr);
    EXPECT_FALSE (w.holder().isTakeRunning());
    // Cancelling starts nothing and shows nothing.
    w.content().startRecordingInChosenFolder (false);
    EXPECT_EQ (w.content().getMessageDialog(), nullptr);
    w.window = nullptr; // the open chooser goes with the window
    testutil::pumpMessages (50);
    EXPECT_TRUE (w.rig.settings.getBoolValue ("shouldMuteInput", true) == false);
}

TEST (StandaloneWindow, BannerDrivesTakesAndShowsTheirOutcome)
{
    REQUIRE_DISPLAY();
    WindowRig w ([] (juce::PropertySet&) {});
    // Set after the window was built, so the take below starts only if the folder is looked up at
    // the time of the click.
    w.rig.settings.setValue ("recordingsFolderPath", w.rig.folder.getFullPathName());
    auto& banner = w.content().banner;

    banner.recordButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return (bool) w.holder().recording.getValue(); }));
    EXPECT_EQ (banner.recordButton.getButtonText(), "STOP");
    EXPECT_EQ (w.rig.safeMode(), 1.0f);
    w.rig.device()->process (256);
    banner.recordButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return banner.noticeLabel.getText() == "Rec 1 DI + Amp saved successfully."; }));
    EXPECT_EQ (w.rig.safeMode(), 0.0f);

    // Muting from the banner ends a running take first, with the limiter restored.
    banner.recordButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return w.holder().isTakeRunning(); }));
    // This take got no audio block before it ends, unlike the first, and is still reported as
    // saved.
    banner.muteButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! w.holder().isTakeRunning(); }));
    EXPECT_EQ (w.rig.safeMode(), 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return banner.noticeLabel.getText() == "Rec 2 DI + Amp saved successfully."; }));
    EXPECT_TRUE ((bool) w.holder().shouldMuteInput.getValue());
    // The button is disabled while the input is muted, so the refusal below is brought about by
    // calling the content directly.
    EXPECT_FALSE (banner.recordButton.isEnabled());

    // A refused take shows the reason on a card; a second card replaces the first.
    w.content().startRecordingInChosenFolder (true);
    EXPECT_EQ (w.cardMessage(), "Input is muted. Switch to LIVE before recording.");
    // This pointer is good only until the next showMessageDialog, which replaces the card; the
    // checks on it have to come before that.
    auto* first = w.content().getMessageDialog();
    EXPECT_EQ (first->title, "Recording error");
    EXPECT_EQ (first->getBounds(), w.content().getLocalBounds());
    w.content().showMessageDialog ("Recording error", "second");
    EXPECT_EQ (w.cardMessage(), "second");
    // OK closes it on a later turn of the message loop, never inside its own click.
    w.content().getMessageDialog()->onClose();
    EXPECT_NE (w.content().getMessageDialog(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return w.content().getMessageDialog() == nullptr; }));
}

// The take is started on the holder itself, and no button is pressed at its end. The loss of the
// device alone must bring the reason to a card in the window, passing from the holder's report to
// the content through the message loop.
TEST (StandaloneWindow, ATakeEndedByTheDeviceShowsARecordingError)
{
    REQUIRE_DISPLAY();
    WindowRig w;
    w.rig.settings.setValue ("recordingsFolderPath", w.rig.folder.getFullPathName());
    ASSERT_EQ (w.holder().startRecording (w.window->getRecordingsFolder()), juce::String());
    w.rig.device()->simulateServerShutdown();
    ASSERT_TRUE (pumpUntil ([&] { return w.content().getMessageDialog() != nullptr; }));
    EXPECT_EQ (w.cardMessage(), "Recording stopped because the active audio device became unavailable.");
    EXPECT_EQ (w.content().getMessageDialog()->title, "Recording error");
    // The outcome shows in one place: a failed take uses the card and leaves the banner's notice
    // hidden.
    EXPECT_EQ (w.content().banner.noticeLabel.isVisible(), false);
}
