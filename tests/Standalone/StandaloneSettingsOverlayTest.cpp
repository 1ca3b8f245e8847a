/*
 * Tests the audio settings panel and the host that centres it over the window's content, with no
 * window on screen. Panels are built on a test rig's holder and device manager, so the panel, the
 * banner and the holder meet in one mute value. Layout is checked by exact bounds, and actions by
 * what they change: a settings key, a button's text or a count of dismissals. Clicks and value
 * changes arrive through the message loop, so those checks wait for it, while keys and mouse
 * releases are passed straight to the host.
 */
#include <gtest/gtest.h>

#include "StandaloneTestRig.h"
#include "../UI/UiTestSupport.h"

#include "Standalone/StandaloneContent.h"
#include "Standalone/StandaloneSettingsOverlay.h"

#include <cmath>

using namespace juce::orvvix_standalone;
using standalonetest::pumpUntil;

namespace
{
std::unique_ptr<StandaloneSettingsComponent> makePanel (standalonetest::Rig& rig)
{
    return std::make_unique<StandaloneSettingsComponent> (rig.h(), rig.h().deviceManager, 1, 2);
}

// The host over a 992 x 769 window content, counting dismissals.
struct HostRig
{
    HostRig() : host (makePanel (rig), [this] { ++dismissals; })
    {
        host.setBounds (0, 0, 992, 769);
    }
    // Sends a release with no press before it, so the point of release alone decides the outcome.
    void release (juce::Point<float> at)
    {
        host.mouseUp (uitest::mouseEvent (host, at, juce::ModifierKeys::leftButtonModifier));
    }

    // The order of these members matters: the host's initialiser uses the rig to build the panel,
    // and the host is destroyed before the rig it was built on.
    standalonetest::Rig rig;
    int dismissals = 0;
    StandaloneSettingsHost host;
};
} // namespace

TEST (StandaloneSettingsOverlay, PanelLaysOutItsRowsAndFollowsTheSelectorsHeight)
{
    standalonetest::Rig rig;
    auto panel = makePanel (rig);
    auto& p = *panel;
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 644, 608));
    // The title's width depends on the font found, so it is measured and rounded up. The header
    // starts where the title ends and takes the rest of the 612 between the margins.
    const int tw = (int) std::ceil (p.titleLabel.getFont().getStringWidthFloat ("orvLAB  |"));
    EXPECT_EQ (p.titleLabel.getText(), "orvLAB  |");
    EXPECT_EQ (p.headerLabel.getText(), "Audio Settings");
    EXPECT_EQ (p.titleLabel.getBounds(), juce::Rectangle<int> (16, 8, tw, 32));
    EXPECT_EQ (p.headerLabel.getBounds(), juce::Rectangle<int> (16 + tw, 8, 612 - tw, 32));
    EXPECT_EQ (p.deviceSelector.getBounds(), juce::Rectangle<int> (16, 48, 612, 496));
    EXPECT_EQ (p.muteButton.getBounds(), juce::Rectangle<int> (16, 552, 110, 32));
    // Centred in the gap between the other two buttons: (126 + 518) / 2 = 322, less half of 132,
    // gives 256.
    EXPECT_EQ (p.resetAudioButton.getBounds(), juce::Rectangle<int> (256, 552, 132, 32));
    EXPECT_EQ (p.closeButton.getBounds(), juce::Rectangle<int> (518, 552, 110, 32));
    EXPECT_EQ (p.resetAudioButton.getButtonText(), "RESET AUDIO");
    EXPECT_EQ (p.closeButton.getButtonText(), "CLOSE");
    EXPECT_EQ (p.muteButton.getButtonText(), "LIVE");

    // A refresh of the selector keeps the panel's layout.
    rig.h().deviceManager.sendChangeMessage();
    // The change message is delivered asynchronously, so the selector refreshes during this pump.
    testutil::pumpMessages (50);
    EXPECT_EQ (p.deviceSelector.getBounds(), juce::Rectangle<int> (16, 48, 612, 496));

    // The panel grows with a taller selector, and never below 608.
    p.deviceSelector.setSize (612, 600);
    // The selector starts at 48, followed by a gap of 8, a button row of 32 and 24 below: 48 + 600
    // + 8 + 32 + 24 = 712. A selector 300 high would need only 412, so the least height of 608
    // applies.
    EXPECT_EQ (p.getHeight(), 712);
    EXPECT_EQ (p.closeButton.getY(), 656);
    p.deviceSelector.setSize (612, 300);
    EXPECT_EQ (p.getHeight(), 608);

    // RESET AUDIO reaches the selector.
    rig.settings.setValue ("orvvixStandalonePreferredDriverType", "Fake ASIO");
    // The key is planted so that its removal proves the click got through to the selector.
    p.resetAudioButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.settings.containsKey ("orvvixStandalonePreferredDriverType"); }));

    // Without a feedback loop there is no mute button, and RESET AUDIO centres between the
    // margin and CLOSE.
    panel = nullptr;
    // Changed while no panel exists, since the first one was built with its mute button in place.
    rig.h().processorHasPotentialFeedbackLoop = false;
    panel = makePanel (rig);
    EXPECT_EQ (panel->muteButton.getParentComponent(), nullptr);
    // The gap now starts at the left margin, so the button moves from 256 to 16 + 370 / 2 = 201.
    EXPECT_EQ (panel->resetAudioButton.getX(), 16 + (518 - 16 - 132) / 2);
}

TEST (StandaloneSettingsOverlay, MuteButtonShowsTheValueTheBannerSets)
{
    standalonetest::Rig rig;
    rig.settings.setValue ("recordingsFolderPath", rig.folder.getFullPathName());
    auto& holder = rig.h();
    // The banner and the panel are not connected to each other. Each works on the holder's mute
    // value, so a change seen in one after a click in the other has passed through it.
    StandaloneContent::Banner banner (holder.shouldMuteInput, holder.recording);
    auto panel = makePanel (rig);
    auto& mute = panel->muteButton;
    EXPECT_EQ (mute.getProperties()["dangerWhenOn"], juce::var (true));

    banner.muteButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return mute.getButtonText() == "MUTED"; }));
    EXPECT_TRUE (mute.getToggleState());
    banner.muteButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return mute.getButtonText() == "LIVE"; }));
    EXPECT_FALSE (mute.getToggleState());

    // The panel's button only flips the value: a running take goes on, and the banner follows.
    ASSERT_EQ (rig.start(), juce::String());
    // Clicked during a take to show that muting from the panel neither stops the recording nor
    // asks first.
    mute.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return banner.muteButton.getButtonText() == "MUTED"; }));
    EXPECT_EQ (mute.getButtonText(), "MUTED");
    EXPECT_TRUE (holder.isTakeRunning());
    EXPECT_TRUE (holder.muteInput.load());
    rig.stopAndWait();
}

TEST (StandaloneSettingsOverlay, HostClosesOnEscapeAndOnClicksBesideThePanel)
{
    HostRig r;
    auto* panel = r.host.getPanel();
    // Centred in 992 x 769: (992 - 644) / 2 = 174, and (769 - 608) / 2 is 80 after rounding down.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (174, 80, 644, 608));
    EXPECT_TRUE (r.host.getWantsKeyboardFocus());
    EXPECT_FALSE (r.host.getMouseClickGrabsKeyboardFocus());

    struct KeyCase
    {
        const char* what;
        juce::KeyPress key;
        bool closes;
    };
    const KeyCase keys[] = {
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), true },
        { "Shift+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), true },
        { "Ctrl+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), true },
        { "Alt+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), true },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), false },
        { "a", juce::KeyPress ('a'), false },
    };
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.what);
        // The dismissal callback only counts and leaves the host alive, so one host serves all the
        // cases, and each is judged by its own difference.
        const int before = r.dismissals;
        EXPECT_EQ (r.host.keyPressed (k.key), k.closes); // consumed exactly when it closes
        EXPECT_EQ (r.dismissals - before, k.closes ? 1 : 0);
    }

    struct ClickCase
    {
        const char* what;
        juce::Point<float> releasedAt;
        bool closes;
    };
    // The panel covers x from 174 to 817 and y from 80 to 687. Its top-left pixel therefore still
    // belongs to it, while x = 173 and y = 700 lie outside.
    const ClickCase clicks[] = {
        { "released over the panel", { 500.0f, 400.0f }, false },
        { "released on the panel's top-left pixel", { 174.0f, 80.0f }, false },
        { "released just left of the panel", { 173.0f, 400.0f }, true },
        { "released below the panel", { 500.0f, 700.0f }, true },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.what);
        const int before = r.dismissals;
        r.release (c.releasedAt);
        EXPECT_EQ (r.dismissals - before, c.closes ? 1 : 0);
    }

    const int before = r.dismissals;
    panel->closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return r.dismissals == before + 1; }));

    // Resizing the host centres the panel again: (1000 - 644) / 2 = 178 and (800 - 608) / 2 = 96.
    r.host.setBounds (0, 0, 1000, 800);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (178, 96, 644, 608));
}

TEST (StandaloneSettingsOverlay, HostDimsWhatLiesBehind)
{
    HostRig r;
    const auto image = uitest::paintToImage (r.host);
    // Both points lie outside the panel, so they show the dimming alone: black at alpha 0x80,
    // about half.
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0x80000000u);
    EXPECT_EQ (image.getPixelAt (900, 700).getARGB(), 0x80000000u);
    // The card's divider under the title row.
    const auto above = image.getPixelAt (174 + 300, 80 + 46), divider = image.getPixelAt (174 + 300, 80 + 48);
    // Compares two pixels in the same column, 2 apart, so the test needs a visible line there but
    // does not fix its colour.
    EXPECT_NE (above, divider);
}
