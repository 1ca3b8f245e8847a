/*
 * Drives the standalone banner through its buttons, labels and two shared values, muted and
 * recording, and checks layout, texts, fades and blinking. A rig replaces the clock, so animation
 * times depend on explicit steps and not on the speed of the machine. Value changes and clicks
 * arrive through the message loop, so a test has to pump messages before it reads the result. The
 * blinking dot has no state to query and is read from a rendered image.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include "Platform/Platform.h"
#include "Standalone/StandaloneContent.h"

using Banner = juce::orvvix_standalone::StandaloneContent::Banner;

namespace
{
struct BannerRig
{
    BannerRig()
    {
        // The override is set before the banner exists, so that the banner does not see the real
        // time first. The lambdas capture this rig, which therefore must not be copied or moved.
        orv::platform::setClockOverride ([this] { return now; }, [this] { return (double) now; });
        muted = true;
        recording = false;
        banner = std::make_unique<Banner> (muted, recording);
        parent.addAndMakeVisible (*banner); // the record and settings clicks are wired on being added
        parent.setSize (992, 49);
        banner->setBounds (0, 0, 992, 49);
    }
    ~BannerRig()
    {
        // The banner goes first, while its clock and parent still exist. The override is then
        // removed because its lambdas point into this rig.
        banner = nullptr;
        orv::platform::setClockOverride ({}, {});
    }
    // Moves the clock and lets the banner's 16 ms timer run.
    void advance (juce::uint32 ms)
    {
        // The clock moves before the pump, so every timer tick within the 40 real milliseconds
        // sees the same fake time. That span leaves room for two ticks.
        now += ms;
        testutil::pumpMessages (40);
    }
    void settle() { testutil::pumpMessages (40); } // Value listeners are asynchronous
    double dangerAlpha() const { return banner->recordButton.getProperties()["orv_danger_alpha"]; }
    bool dotLit()
    {
        // The dot's centre inside the ring left of the REC text.
        juce::Image image (juce::Image::ARGB, 992, 49, true);
        juce::Graphics g (image);
        banner->paintEntireComponent (g, false);
        // Half the button's height of 32 puts the sample on its middle line; with the button at
        // (744, 8) it is pixel (772, 24). Lit means a brightness above 0.8.
        return image.getPixelAt (banner->recordButton.getX() + 28, banner->recordButton.getY() + 16).getBrightness() > 0.8f;
    }

    juce::uint32 now = 50000;
    juce::Value muted, recording;
    juce::Component parent;
    std::unique_ptr<Banner> banner;
};
} // namespace

// The numbers form one row with margins of 16 and gaps of 8: 16 + 112 + 8 = 136, 136 + 600 + 8 =
// 744, 744 + 112 + 8 = 864, and 864 + 112 + 16 = 992.
TEST (StandaloneBanner, LaysOutItsButtonsOnA992PixelStrip)
{
    BannerRig r;
    EXPECT_EQ (r.banner->muteButton.getBounds(), juce::Rectangle<int> (16, 8, 112, 32));
    EXPECT_EQ (r.banner->noticeLabel.getBounds(), juce::Rectangle<int> (136, 8, 600, 32));
    EXPECT_EQ (r.banner->recordButton.getBounds(), juce::Rectangle<int> (744, 8, 112, 32));
    EXPECT_EQ (r.banner->settingsButton.getBounds(), juce::Rectangle<int> (864, 8, 112, 32));
    EXPECT_EQ (r.banner->settingsButton.getButtonText(), "SETTINGS");
    EXPECT_TRUE (r.banner->settingsButton.isEnabled());
}

TEST (StandaloneBanner, MutedShowsTheHintAndGreysRecOver250Ms)
{
    BannerRig r;
    EXPECT_EQ (r.banner->muteButton.getButtonText(), "MUTED");
    EXPECT_TRUE (r.banner->noticeLabel.isVisible());
    EXPECT_EQ (r.banner->noticeLabel.getText(), "Check your audio settings before unmuting.");
    EXPECT_FALSE (r.banner->recordButton.isEnabled());

    // Without a mute action the button sets the value itself.
    r.banner->muteButton.triggerClick();
    r.settle();
    EXPECT_FALSE ((bool) r.muted.getValue());
    EXPECT_EQ (r.banner->muteButton.getButtonText(), "LIVE");
    EXPECT_FALSE (r.banner->noticeLabel.isVisible());
    EXPECT_TRUE (r.banner->recordButton.isEnabled());

    r.muted = true;
    r.settle();
    const auto start = r.now;
    r.advance (125);
    // Halfway through the fade the value is 1 - 125 / 250 = 0.5. The next step reaches 325 ms,
    // past the end, where it must be exactly 0.
    EXPECT_NEAR (r.dangerAlpha(), 1.0 - (double) (r.now - start - 0) / 250.0, 0.1);
    r.advance (200);
    EXPECT_EQ (r.dangerAlpha(), 0.0);
    EXPECT_TRUE (r.banner->noticeLabel.isVisible());

    bool wanted = true;
    // With an action set, the button only passes on the state it wants, here false, and leaves the
    // shared value as it is.
    r.banner->onMuteChanged = [&] (bool m) { wanted = m; };
    r.banner->muteButton.triggerClick();
    testutil::pumpMessages (20);
    EXPECT_FALSE (wanted);
    EXPECT_TRUE ((bool) r.muted.getValue()); // the action decides
}

TEST (StandaloneBanner, RecordingShowsStopBlinksAndDisablesSettings)
{
    BannerRig r;
    int recordClicks = 0, settingsClicks = 0;
    r.banner->onRecordClicked = [&] { ++recordClicks; };
    r.banner->onSettingsClicked = [&] { ++settingsClicks; };
    // REC is disabled while muted, so the rig has to go live before the click can count.
    r.muted = false;
    r.recording = true;
    r.settle();
    EXPECT_EQ (r.banner->recordButton.getButtonText(), "STOP");
    EXPECT_FALSE (r.banner->settingsButton.isEnabled());
    r.banner->recordButton.triggerClick();
    testutil::pumpMessages (20);
    EXPECT_EQ (recordClicks, 1);

    std::vector<bool> dots;
    for (int i = 0; i < 6; ++i)
    {
        r.advance (500);
        dots.push_back (r.dotLit());
    }
    // Samples are 500 ms apart and each must differ from the one before. Whether the dot starts
    // lit or dark is left open.
    for (size_t i = 1; i < dots.size(); ++i)
        EXPECT_NE (dots[i], dots[i - 1]) << i;

    r.recording = false;
    r.settle();
    r.advance (20);
    EXPECT_EQ (r.banner->recordButton.getButtonText(), "REC");
    EXPECT_TRUE (r.banner->settingsButton.isEnabled());
    EXPECT_FALSE (r.dotLit());
    r.banner->settingsButton.triggerClick();
    testutil::pumpMessages (20);
    EXPECT_EQ (settingsClicks, 1);
}

TEST (StandaloneBanner, SavedTakeNoticeFadesInHoldsAndFadesOut)
{
    BannerRig r;
    r.banner->showTakeSaved (3);
    auto& label = r.banner->noticeLabel;
    EXPECT_EQ (label.getText(), "Rec 3 DI + Amp saved successfully.");
    r.advance (125);
    EXPECT_NEAR (label.getAlpha(), 0.5f, 0.1f);
    r.advance (150); // past 250 ms: holding
    EXPECT_EQ (label.getAlpha(), 1.0f);

    // A second take restarts the fade-in from 0.
    r.banner->showTakeSaved (4);
    EXPECT_EQ (label.getText(), "Rec 4 DI + Amp saved successfully.");
    EXPECT_EQ (label.getAlpha(), 0.0f);
    // Counted from the second take, the clock stands at 260 and then 1660 ms, still within the 250
    // ms fade-in plus 1500 ms hold. At 1985 ms the notice is partly faded, and by 2225 ms it has
    // gone.
    r.advance (260);
    r.advance (1400);
    EXPECT_EQ (label.getAlpha(), 1.0f);
    r.advance (200); // the hold ends after 1500 ms
    r.advance (125);
    EXPECT_LT (label.getAlpha(), 1.0f);
    EXPECT_GT (label.getAlpha(), 0.0f);
    r.advance (200);
    r.advance (40);
    // Idle again: the mute hint is back.
    EXPECT_EQ (label.getText(), "Check your audio settings before unmuting.");
    EXPECT_EQ (label.getAlpha(), 1.0f);
}
