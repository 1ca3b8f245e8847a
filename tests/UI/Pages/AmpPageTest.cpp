// The amp page's art by channel and bypass, and its advanced card.
#include "PageTestSupport.h"

#include "UI/FlashAnimation.h"
#include "UI/HoverAnimation.h"

using namespace pagetest;

namespace
{
// Adds the channel choice to the page fixture: 1 selects the crunch channel, and settling
// afterwards lets the page catch up before a test reads it.
struct AmpPage : PageFixture
{
    void setChannel (bool crunch)
    {
        set ("channelSwitch", crunch ? 1.0f : 0.0f);
        settle();
    }
};
} // namespace

TEST_F (AmpPage, TheCardOpensAndClosesWithItsSixToggles)
{
    auto& button = amp().getAdvancedButton();
    EXPECT_EQ (button.getButtonText(), "+");
    EXPECT_FALSE (amp().isAdvancedPanelOpen());
    for (auto* toggle : amp().cardToggles())
        EXPECT_FALSE (toggle->isVisible());

    button.triggerClick();
    // triggerClick posts a message instead of clicking at once, so the queue has to run before the
    // card can be open.
    uitest::pumpMessages (10);
    EXPECT_EQ (button.getButtonText(), "-");
    EXPECT_TRUE (amp().isAdvancedPanelOpen());
    for (auto* toggle : amp().cardToggles())
        EXPECT_TRUE (toggle->isVisible()) << toggle->getButtonText();

    // The key "I" does the same.
    editor->keyPressed (juce::KeyPress ('i'));
    EXPECT_EQ (button.getButtonText(), "+");
    for (auto* toggle : amp().cardToggles())
        EXPECT_FALSE (toggle->isVisible());
    EXPECT_TRUE (ParameterWatch (*processor).touched().empty());
}

TEST_F (AmpPage, TheValveToggleNamesTheChannelsValveAndTheCardKeepsItsWidth)
{
    // The channels get opposite values, so the caption shows which channel's parameter the toggle
    // reads: 1 gives 6973 and 0 gives EL84.
    set ("ampCh1PowerAmp6L6", 1);
    set ("ampCh2PowerAmp6L6", 0);
    setChannel (false);
    amp().toggleAdvancedPanel();
    auto* valve = amp().cardToggles()[4];
    EXPECT_EQ (valve->getButtonText(), "6973");
    // Width and bounds are recorded under the first caption, because the layout must not shift
    // when the shorter or longer valve name replaces it.
    const auto width = amp().getAdvancedCard()->getWidth();
    const auto valveBounds = valve->getBounds();

    setChannel (true);
    EXPECT_EQ (valve->getButtonText(), "EL84");
    EXPECT_EQ (amp().getAdvancedCard()->getWidth(), width);
    EXPECT_EQ (valve->getBounds(), valveBounds);

    // Here the channel stays put and only its parameter changes, so the caption must follow the
    // parameter as well as the channel.
    set ("ampCh2PowerAmp6L6", 1);
    settle();
    EXPECT_EQ (valve->getButtonText(), "6973");
}

TEST_F (AmpPage, SafeStaysOnSafeModeAcrossChannels)
{
    amp().toggleAdvancedPanel();
    auto* safe = amp().cardToggles()[5];
    for (bool crunch : { false, true })
    {
        setChannel (crunch);
        const float before = raw ("safeMode");
        // The watch starts after the channel change, so it records only what the click itself
        // touches.
        ParameterWatch watch (*processor);
        edtest::click (*safe);
        // The second round begins from the value the first one left, so the test covers both
        // directions: from 0 the clicks give 1 and then 0.
        EXPECT_EQ (raw ("safeMode"), before > 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (watch.touched(), std::set<juce::String> { "safeMode" });
    }
}

TEST_F (AmpPage, AToggleClickFadesItsTextFromTheRightColour)
{
    amp().toggleAdvancedPanel();
    auto* hpf = amp().cardToggles()[0];
    auto* valve = amp().cardToggles()[4];
    // Both toggles need a known state before the clicks, since the direction of a fade depends on
    // it. setChannel then settles the page with these values.
    set ("ampCh1HPF", 0);
    set ("ampCh1PowerAmp6L6", 1);
    setChannel (false);

    edtest::click (*hpf); // turns on: grey to white over 250 ms
    juce::Colour c;
    ASSERT_TRUE (getColourTransition (*hpf, c));
    EXPECT_EQ (c, juce::Colour (0xFF6C6E6F));

    edtest::click (*valve); // turns off: white to its off colour, white too
    ASSERT_TRUE (getColourTransition (*valve, c));
    EXPECT_EQ (c, juce::Colours::white);

    clock.advance (125);
    ASSERT_TRUE (getColourTransition (*hpf, c));
    const auto halfway = juce::Colour (0xFF6C6E6F).interpolatedWith (juce::Colours::white, 0.5f);
    // The red channel runs from 0x6C (108) to 255, so halfway is about 181. The tolerance of 2
    // allows for rounding.
    EXPECT_NEAR (c.getRed(), halfway.getRed(), 2);
    EXPECT_NEAR (c.getBlue(), halfway.getBlue(), 2);
    // 125 + 135 makes 260 ms, just past the 250 ms fade. The tick then drops the finished
    // transition, and the lookup returns false.
    clock.advance (135);
    tickTransitions();
    EXPECT_FALSE (getColourTransition (*hpf, c));

    // Under the pointer the grey is lighter: #FFB6B7B7 at full hover.
    auto* tight = amp().cardToggles()[1];
    set ("ampCh1Djent", 0);
    settle();
    setHoverFadeTarget (*tight, true);
    // 20 steps of 16 ms give the hover 320 ms to reach its end before the click.
    for (int i = 0; i < 20; ++i)
    {
        clock.advance (16);
        tickHoverFaders (clock.now);
    }
    edtest::click (*tight);
    ASSERT_TRUE (getColourTransition (*tight, c));
    // The fade has to start from the colour on screen at the click. Starting from the plain grey
    // would make the text jump.
    EXPECT_EQ (c, juce::Colour (0xFFB6B7B7));
}

TEST_F (AmpPage, TheArtFollowsChannelAndBypass)
{
    const auto hotspot = juce::Rectangle<int> (832, 304, 72, 128);
    setChannel (false);
    set ("tabBypassAmp", 0);
    settle();
    const auto active = edtest::paint (amp());
    set ("tabBypassAmp", 1);
    settle();
    const auto bypassed = edtest::paint (amp());
    EXPECT_GT (differingPixels (active, bypassed, hotspot), 0);
    // An equal count over the whole page and over the hotspot means that no pixel outside the
    // hotspot changed.
    EXPECT_EQ (differingPixels (active, bypassed, amp().getLocalBounds()), differingPixels (active, bypassed, hotspot));

    // This point lies far left of the hotspot and bypass stays on for both paints, so a difference
    // here can only come from the channel.
    const auto clean = edtest::paint (amp()).getPixelAt (300, 100);
    setChannel (true);
    EXPECT_NE (edtest::paint (amp()).getPixelAt (300, 100), clean);
}

TEST (AmpPageArt, AMissingBackgroundShowsGreyAndAMissingChannelSwitchMeansChannelOne)
{
    // Declared before the processor, so the folder is set up first and, as locals are destroyed in
    // reverse order, outlasts it.
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor processor;
    // The art is marked missing before the page is built, so the page never sees the real
    // background, whenever it loads it.
    orvLAB::ui::pages::ScopedMissingPageArt missing ({ "VIX_AMP_ZAVO_BG_png" });
    AmpView page (processor);
    page.setBounds (0, 0, 992, 576);
    // The point is the one used for the channel art above, and it must show the plain grey
    // fallback instead of staying unpainted.
    EXPECT_EQ (edtest::paint (page).getPixelAt (300, 100), juce::Colour (0xFF555555));
    EXPECT_FALSE (page.isShowingChannel2());
}
