// The settings overlay where it needs a display: in the window, with keyboard focus, its
// error box and its meter on screen (under Xvfb only, see WindowTestRig.h).
#include <gtest/gtest.h>

#include "SettingsTestRig.h"
#include "WindowTestRig.h"

#include "Standalone/StandaloneSettingsOverlay.h"

using namespace juce::orvvix_standalone;
using namespace settingstest;
using standalonetest::pumpUntil;
using standalonetest::WindowRig;

namespace
{
StandaloneSettingsHost& openOverlay (WindowRig& w)
{
    w.content().showSettingsOverlay();
    return *w.content().getSettingsHost();
}

juce::Colour comboPixel (juce::ComboBox& box, int x, int y)
{
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (image);
        box.getLookAndFeel().drawComboBox (g, box.getWidth(), box.getHeight(), false, 0, 0, 0, 0, box);
    }
    return image.getPixelAt (x, y);
}

struct CountingLook : SettingsLookAndFeel
{
    void drawLevelMeter (juce::Graphics& g, int width, int height, float level) override
    {
        ++paints;
        SettingsLookAndFeel::drawLevelMeter (g, width, height, level);
    }
    int paints = 0;
};
} // namespace

TEST (StandaloneWindowSettings, SettingsOpensOneOverlayThatKeepsACardInFront)
{
    REQUIRE_DISPLAY();
    WindowRig w;
    auto& content = w.content();
    content.banner.settingsButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return content.getSettingsHost() != nullptr; }));
    auto* host = content.getSettingsHost();
    EXPECT_EQ (host->getBounds(), content.getLocalBounds());
    EXPECT_EQ (host->getPanel()->getBounds(), juce::Rectangle<int> (174, 80, 644, 608));
    EXPECT_TRUE (pumpUntil ([&] { return host->hasKeyboardFocus (false); }));
    EXPECT_EQ (host->getPanel()->deviceSelector.outputChannelGrid.getNumToggles(), 2);

    // SETTINGS again: the same overlay, in front, with the focus.
    content.getEditor()->grabKeyboardFocus();
    content.showSettingsOverlay();
    EXPECT_EQ (content.getSettingsHost(), host);
    EXPECT_TRUE (host->hasKeyboardFocus (false));

    // A card opened meanwhile stays in front of it and keeps the focus.
    content.showMessageDialog ("Recording error", "in front");
    auto* card = content.getMessageDialog();
    content.showSettingsOverlay();
    EXPECT_GT (content.getIndexOfChildComponent (card), content.getIndexOfChildComponent (host));
    EXPECT_TRUE (card->hasKeyboardFocus (true));
    card->onClose();
    ASSERT_TRUE (pumpUntil ([&] { return content.getMessageDialog() == nullptr; }));
    EXPECT_EQ (content.getSettingsHost(), host);

    // Escape closes it on a later turn of the message loop, never inside its own handler.
    EXPECT_TRUE (host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (content.getSettingsHost(), host);
    ASSERT_TRUE (pumpUntil ([&] { return content.getSettingsHost() == nullptr; }));

    // The window goes with an overlay open.
    openOverlay (w);
    w.window = nullptr;
    EXPECT_TRUE (w.rig.settings.containsKey ("windowX"));
}

TEST (StandaloneWindowSettings, ComboBoxOutlineOnlyWithFocus)
{
    REQUIRE_DISPLAY();
    WindowRig w;
    auto& selector = openOverlay (w).getPanel()->deviceSelector;
    auto& box = selector.driverTypeBox;
    box.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return box.hasKeyboardFocus (true); }));
    EXPECT_EQ (comboPixel (box, box.getWidth() / 2, 0), juce::Colour (0xFFD368AC));
    selector.sampleRateBox.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return ! box.hasKeyboardFocus (true); }));
    EXPECT_EQ (comboPixel (box, box.getWidth() / 2, 0), juce::Colour (0xFF282828));
}

TEST (StandaloneWindowSettings, InputMeterFollowsTheLevelOnlyWhileShowing)
{
    REQUIRE_DISPLAY();
    WindowRig w;
    auto& host = openOverlay (w);
    auto& meter = host.getPanel()->deviceSelector.inputLevelMeter;
    CountingLook look;
    meter.setLookAndFeel (&look);
    ASSERT_TRUE (pumpUntil ([&] { return meter.isShowing(); }));
    const auto feed = [&] (int samples, float value) { w.rig.device()->process (samples, [value] (int, int) { return value; }); };

    feed (256, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return meter.getLastLevel() > 0.99f; }));
    ASSERT_TRUE (pumpUntil ([&] { return look.paints > 0; }));

    // Eight silent samples decay the level by less than 0.005: nothing is redrawn.
    const float drawn = meter.getLastLevel();
    feed (8, 0.0f);
    testutil::pumpMessages (250); // five polls
    EXPECT_EQ (meter.getLastLevel(), drawn);
    // Two hundred decay it by more.
    const int paints = look.paints;
    feed (200, 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return meter.getLastLevel() < drawn - 0.005f; }));
    EXPECT_TRUE (pumpUntil ([&] { return look.paints > paints; }));

    // Hidden: the level drawn falls to 0 and stays there.
    host.setVisible (false);
    ASSERT_TRUE (pumpUntil ([&] { return meter.getLastLevel() == 0.0f; }));
    feed (256, 1.0f);
    testutil::pumpMessages (250);
    EXPECT_EQ (meter.getLastLevel(), 0.0f);
    meter.setLookAndFeel (nullptr);
}

TEST (StandaloneWindowSettings, TwoDeviceErrorsInARowLeaveOneBoxWithTheSecond)
{
    REQUIRE_DISPLAY();
    TypeSpec asio, core = typeNamed ("Fake Core");
    core.device.openError = asio.device.openError; // both fail alike
    SelectorRig r ({ { asio, core } });
    auto& s = r.s();
    *r.types[0].device.openError = "first failure";
    ASSERT_NE (s.bufferSizeBox.getSelectedId(), 512);
    s.bufferSizeBox.setSelectedId (512, juce::sendNotificationSync);
    ASSERT_EQ (s.messageBox.getMessage(), "first failure");
    EXPECT_EQ (alertWindowsOpen(), 1);
    EXPECT_EQ (s.messageBox.getWindow()->getName(), "Error when trying to open audio device!");
    EXPECT_EQ (s.messageBox.getWindow()->getNumButtons(), 1);
    EXPECT_EQ (r.dm.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (s.testButton.isEnabled()); // rebuilt from what the device manager then has

    *r.types[0].device.openError = "second failure";
    s.driverTypeBox.setSelectedId (2, juce::sendNotificationSync);
    r.settle();
    EXPECT_EQ (s.messageBox.getMessage(), "second failure");
    EXPECT_EQ (alertWindowsOpen(), 1);

    r.selector = nullptr; // the box closes with the selector
    r.settle();
    EXPECT_EQ (alertWindowsOpen(), 0);
}

