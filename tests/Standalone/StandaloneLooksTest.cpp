/*
 * Checks the look of the standalone buttons, their hover fades and the message card, by drawing
 * into images and calling handlers directly. Button colours are driven by component properties: a
 * test sets them, or a hover animator writes them, and the look and the alpha readers turn them
 * into a result. The fades run on a replaced clock, so their values can be worked out exactly,
 * while real timers still need the message loop to tick. The card is tested for its size at
 * several dialog sizes and for the keys that close it.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include "Platform/Platform.h"
#include "Standalone/StandaloneLooks.h"
#include "Standalone/StandaloneMessageDialog.h"

using namespace juce::orvvix_standalone;

namespace
{
// Replaces the platform clock for as long as it lives. The installed functions hold this object's
// address, so it must stay where it was built, and the destructor takes them out before that
// address goes stale.
struct ScopedClock
{
    ScopedClock() { orv::platform::setClockOverride ([this] { return now; }, [this] { return (double) now; }); }
    ~ScopedClock() { orv::platform::setClockOverride ({}, {}); }
    // Moves the clock and lets the 16 ms timers run.
    void advance (juce::uint32 ms)
    {
        // The step comes before the pumping so that the ticks see the new time. The 40 ms are real
        // time, room for about two ticks, and the replaced clock stands still meanwhile.
        now += ms;
        testutil::pumpMessages (40);
    }
    juce::uint32 now = 100000;
};

// Asks the button's look for its background alone, with no text. The base colour passed is
// transparent and both mouse flags are false, so what is found comes from the look and the
// button's properties. The pixel is centred across but only 4 down from the top.
juce::Colour centreOf (juce::Button& b)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    {
        juce::Graphics g (image);
        b.getLookAndFeel().drawButtonBackground (g, b, juce::Colours::transparentBlack, false, false);
    }
    return image.getPixelAt (b.getWidth() / 2, 4);
}
} // namespace

TEST (StandaloneLooks, BannerButtonColoursFollowTheirProperties)
{
    ButtonLookAndFeel look;
    struct Case
    {
        const char* what;
        std::function<void (juce::TextButton&)> set;
        juce::uint32 expected;
    };
    // The last two cases both set a full hover alpha, and the disabled button must ignore it. Its
    // expected alpha 0x73 is 115, about 45 per cent of 255, over the plain colour.
    const Case cases[] = {
        { "plain", [] (auto&) {}, 0xFF2D2D2D },
        { "accent", [] (auto& b) { b.getProperties().set ("accentWhenOff", true); }, 0xFFD368AC },
        { "danger when on, on", [] (auto& b) { b.getProperties().set ("dangerWhenOn", true); b.setToggleState (true, juce::dontSendNotification); }, 0xFF952020 },
        { "danger when on, off", [] (auto& b) { b.getProperties().set ("dangerWhenOn", true); }, 0xFF2D2D2D },
        { "danger both ways, off", [] (auto& b) { b.getProperties().set ("dangerWhenOn", true); b.getProperties().set ("dangerWhenOff", true); }, 0xFF952020 },
        { "danger faded out", [] (auto& b) { b.getProperties().set ("dangerWhenOff", true); b.getProperties().set ("orv_danger_alpha", 0.0); }, 0xFF2D2D2D },
        { "hovered", [] (auto& b) { b.getProperties().set ("orv_hover_alpha", 1.0); }, 0xFF4C4C4C },
        { "disabled", [] (auto& b) { b.getProperties().set ("orv_hover_alpha", 1.0); b.setEnabled (false); }, 0x732D2D2D },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextButton b ("X");
        b.setLookAndFeel (&look);
        b.setBounds (0, 0, 112, 32);
        c.set (b);
        const auto px = centreOf (b);
        const juce::Colour expected (c.expected);
        EXPECT_EQ (px.getAlpha(), expected.getAlpha());
        // One step of tolerance, because the image stores colours multiplied by their alpha. At
        // alpha 115 a channel of 45 is stored as 20 and comes back as 44.
        EXPECT_NEAR (px.getRed(), expected.getRed(), 1);
        EXPECT_NEAR (px.getGreen(), expected.getGreen(), 1);
        EXPECT_NEAR (px.getBlue(), expected.getBlue(), 1);
        b.setLookAndFeel (nullptr);
    }
    EXPECT_EQ (look.getTextButtonFont (*std::make_unique<juce::TextButton>(), 32).getHeight(), 15.0f);
}

TEST (StandaloneLooks, HoverAlphaReadersAndInstallation)
{
    juce::TextButton b;
    // With no stored alpha the reader falls back on the mouse flag, giving 1 or 0.
    EXPECT_EQ (getStandaloneHoverAlpha (b, true), 1.0f);
    EXPECT_EQ (getStandaloneHoverAlpha (b, false), 0.0f);
    installStandaloneHoverAnimator (b);
    // Keeps a reference to the first animator holder, so its address cannot be reused and the
    // comparison after the second installation is reliable.
    const auto holder = b.getProperties()["orv_hover_animator"];
    installStandaloneHoverAnimator (b);
    EXPECT_EQ (b.getProperties()["orv_hover_animator"].getObject(), holder.getObject());
    EXPECT_EQ (getStandaloneHoverAlpha (b, true), 0.0f); // the animator wrote 0
    // An out-of-range alpha is limited to 1, and a disabled button reads 0 whatever is stored.
    b.getProperties().set ("orv_hover_alpha", 3.0);
    EXPECT_EQ (getStandaloneHoverAlpha (b, false), 1.0f);
    b.setEnabled (false);
    EXPECT_EQ (getStandaloneHoverAlpha (b, true), 0.0f);

    juce::TextButton s;
    EXPECT_EQ (orvStandaloneStartup::getStartupHoverAlpha (s), 0.0f); // the mouse is not over it
}

TEST (StandaloneLooks, HoverFadesAreLinearOrSmoothAndNeverJump)
{
    // Declared before the buttons, so the buttons and the animators in their properties are
    // destroyed while the clock is still replaced.
    ScopedClock clock;
    juce::TextButton a, s;
    installStandaloneHoverAnimator (a);
    orvStandaloneStartup::installStartupHoverAnimator (s);
    auto* linear = dynamic_cast<HoverAnimatorHolder*> (a.getProperties()["orv_hover_animator"].getObject())->animator.get();
    auto* smooth = dynamic_cast<orvStandaloneStartup::HoverAnimatorHolder*> (s.getProperties()["orv_startup_hover_animator"].getObject())->animator.get();

    linear->hoverChanged (true);
    smooth->hoverChanged (true);
    clock.advance (50); // t = 0.2
    EXPECT_NEAR ((double) a.getProperties()["orv_hover_alpha"], 0.2, 1e-6);
    // The startup fade eases with t * t * (3 - 2t): at t = 0.2 that is 0.04 x 2.6 = 0.104, where
    // the linear one stands at 0.2.
    EXPECT_NEAR ((double) s.getProperties()["orv_startup_hover_alpha"], 0.2 * 0.2 * (3 - 0.4), 1e-6);

    // Out before the fade ends: back from 0.2, not from 1.
    linear->hoverChanged (false);
    // A fade lasts 250 ms even from part way, so 125 ms is half of it and 0.2 has fallen to 0.1.
    // The next 200 ms pass the end, where the value must be exactly 0.
    clock.advance (125);
    EXPECT_NEAR ((double) a.getProperties()["orv_hover_alpha"], 0.1, 1e-6);
    clock.advance (200);
    EXPECT_EQ ((double) a.getProperties()["orv_hover_alpha"], 0.0);
}

TEST (StandaloneLooks, MessageCardSizesItselfToItsText)
{
    struct Case
    {
        int w, h;
        int lines;
        int expectedWidth;
        int minHeight, maxHeight;
    };
    // The wanted width is 480 and the height follows the text. A dialog 250 high allows 250 - 64 =
    // 186, while one 100 high would allow 36, so the floor of 156 wins and the card is taller than
    // its dialog.
    const Case cases[] = {
        { 992, 769, 1, 480, 190, 190 },   // short message: the least wanted height
        { 200, 769, 1, 260, 190, 190 },   // narrow dialog: the card stays 260 wide
        { 992, 769, 60, 480, 360, 360 },  // long message: up to 360
        { 992, 250, 60, 480, 186, 186 },  // never beyond the dialog less 64
        { 992, 100, 60, 480, 156, 156 },  // but not below 156
    };
    for (const auto& c : cases)
    {
        juce::StringArray lines;
        for (int i = 0; i < c.lines; ++i)
            lines.add ("Line " + juce::String (i));
        orvStandaloneStartup::BrandedOkDialog d ("Recording error", lines.joinIntoString ("\n"), {});
        d.setBounds (0, 0, c.w, c.h);
        const auto card = d.cardBounds (c.w, c.h);
        EXPECT_EQ (card.getWidth(), c.expectedWidth) << c.w << "x" << c.h << " " << c.lines;
        EXPECT_GE (card.getHeight(), c.minHeight);
        EXPECT_LE (card.getHeight(), c.maxHeight);
        // Also holds when the card is wider than the dialog: at width 200 it starts at (200 - 260)
        // / 2 = -30.
        EXPECT_EQ (card.getX(), (c.w - card.getWidth()) / 2);
        // The title and button rows take 130, leaving the message 60 in a card of 190 and 26 in
        // one of 156.
        EXPECT_EQ (d.messageLabel.getHeight(), juce::jmax (0, card.getHeight() - 130));
        EXPECT_EQ (d.okButton.getBounds(), juce::Rectangle<int> (card.getX() + card.getWidth() / 2 - 64, card.getBottom() - 48, 128, 32));
        EXPECT_EQ (d.messageLabel.getText(), lines.joinIntoString ("\n"));
    }
}

TEST (StandaloneLooks, MessageCardKeys)
{
    int closes = 0;
    orvStandaloneStartup::BrandedOkDialog d ("T", "M", [&] { ++closes; });
    struct Case
    {
        juce::KeyPress key;
        bool consumed;
    };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::returnKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress ('a'), false },
    };
    int expectedCloses = 0;
    for (const auto& c : cases)
    {
        // A key that is refused must also leave the count alone, so consuming and closing are
        // checked together. Return and Escape count here only without modifiers.
        EXPECT_EQ (d.keyPressed (c.key), c.consumed) << c.key.getTextDescription();
        expectedCloses += c.consumed ? 1 : 0;
        EXPECT_EQ (closes, expectedCloses);
    }
    d.okButton.triggerClick();
    // A triggered click is posted, so its handler runs once messages are pumped.
    testutil::pumpMessages (20);
    EXPECT_EQ (closes, expectedCloses + 1);

    orvStandaloneStartup::BrandedOkDialog empty ("T", "M", {});
    // Calling an empty std::function throws, so a card without a callback must check for one and
    // still consume the key.
    EXPECT_TRUE (empty.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}
