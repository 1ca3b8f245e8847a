/*
 * Draws single controls through their look-and-feel classes into transparent images and checks
 * chosen pixels. The helpers call the drawing methods directly, so highlighted and pressed are
 * arguments, while hover fades, flashes and colour transitions come from a registry keyed by
 * component. A manual clock drives those animations, which makes the colours exact at a given
 * time. A test that registers a component has to unregister it before the component is destroyed.
 */
#include <gtest/gtest.h>

#include "UI/EditorLooks.h"
#include "UI/FlashAnimation.h"
#include "UI/HoverAnimation.h"
#include "UI/SharedLooks.h"
#include "UiTestSupport.h"

#include <cmath>

using namespace orvLAB::ui;

namespace
{
// JUCE measures rotary angles clockwise from twelve o'clock. The start, 225 degrees, is at the
// lower left, and the end, 495 or 135 degrees, at the lower right, for a sweep of 270 degrees.
constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;
constexpr int knobSize = 88;

// A slider from 0 to 1 that is painted without a window or parent, so its value, enabled state and
// registered hover are the only inputs.
struct Knob
{
    juce::Slider slider;
    Knob (double value)
    {
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (knobSize, knobSize);
    }

    juce::Image paint()
    {
        // The image starts fully transparent, so the alpha read from a pixel is the alpha the look
        // drew with.
        juce::Image image (juce::Image::ARGB, knobSize, knobSize, true);
        juce::Graphics g (image);
        OrvVixAmpAudioProcessorEditor::MasterKnobLookAndFeel look;
        // The position argument stays at 0 for every value. The look has to work from the slider
        // itself, or the full arc expected at 1.0 would never appear.
        look.drawRotarySlider (g, 0, 0, knobSize, knobSize, 0.0f, startAngle, endAngle, slider);
        return image;
    }
};

// The knob's geometry at 88 x 88, as the look derives it.
constexpr float centre = 44.0f;
constexpr float radius = 42.0f;
// 42 - 2.52 puts the middle of the arc at 39.48 pixels from the centre.
const float arcRadius = radius - 0.06f * radius;
// 0.18 x 42 is 7.56, limited to 6, and half of that is 3. With 0.2 x 42 = 8.4 the knob radius is
// 42 - 11.4 = 30.6.
const float knobRadius = radius - (juce::jlimit (2.0f, 6.0f, 0.18f * radius) * 0.5f + 0.2f * radius);
const float pointerSize = juce::jlimit (2.5f, 6.5f, 0.2f * knobRadius);
// The pointer size is 0.2 x 30.6 = 6.12, inside its limits, so the pointer is sampled at 30.6 -
// 3.67 - 4, about 22.9 pixels out.
const float pointerDistance = knobRadius - 0.6f * pointerSize - 4.0f;

// Turns an angle and a distance into a pixel. The cosine is subtracted because y grows downwards:
// the start angle at 22.9 pixels lands on (28, 60), left of and below the centre.
juce::Colour at (const juce::Image& image, float angle, float distance)
{
    const int x = juce::roundToInt (centre + std::sin (angle) * distance);
    const int y = juce::roundToInt (centre - std::cos (angle) * distance);
    return image.getPixelAt (x, y);
}

// The limits sit below 255 so that antialiased white still counts, and the alpha limit keeps
// dimmed white from passing.
bool isWhite (juce::Colour c) { return c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220 && c.getAlpha() > 200; }

// The colour of the most opaque pixel: text drawn on a transparent image.
juce::Colour strongestPixel (const juce::Image& image)
{
    // Antialiased edges are partly transparent, so the most opaque pixel shows the true text
    // colour. The first one wins a tie, and an empty image returns transparent black.
    juce::Colour best = juce::Colours::transparentBlack;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

juce::Image paintBackground (juce::LookAndFeel_V4& look, juce::TextButton& b, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    // Red is passed as the base colour because no expected result contains it, so a look that used
    // this argument instead of its own palette would stand out.
    look.drawButtonBackground (g, b, juce::Colours::red, highlighted, down);
    return image;
}

juce::Image paintText (juce::LookAndFeel_V4& look, juce::TextButton& b, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    look.drawButtonText (g, b, highlighted, down);
    return image;
}

juce::Colour centreOf (const juce::Image& image) { return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2); }

// Only alpha is tested, so even one faintly drawn pixel makes the image count as not empty.
bool isEmpty (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// A hover alpha of exactly 1 for b, through the registry.
void hoverFully (juce::Component& b, uitest::ManualClock& clock)
{
    registerHoverFade (b, false);
    setHoverFadeTarget (b, true);
    // 30 steps of 16 ms carry the fade over 480 ms to its end, where exact colours can be
    // compared. The component stays registered, so callers finish with unregisterAnimationsUnder.
    for (int i = 0; i < 30; ++i)
    {
        clock.advance (16);
        tickHoverFaders (clock.ms);
    }
}
} // namespace

TEST (MasterKnob, AtTheMinimumTheValueArcIsEmptyAndThePointerAtTheStart)
{
    Knob knob (0.0);
    const auto image = knob.paint();

    // The check begins 0.3 radians past the start, so whatever is drawn at the start itself does
    // not count as a filled arc.
    for (float a = startAngle + 0.3f; a <= endAngle; a += 0.1f)
        ASSERT_FALSE (isWhite (at (image, a, arcRadius))) << "angle " << a;
    EXPECT_TRUE (isWhite (at (image, startAngle, pointerDistance)));
    EXPECT_FALSE (isWhite (at (image, endAngle, pointerDistance)));
}

TEST (MasterKnob, AtTheMaximumTheArcIsFullAndThePointerAtTheEnd)
{
    Knob knob (1.0);
    const auto image = knob.paint();
    // Both ends are left out by 0.1 radians, where the edge of the arc could blend into the pixel.
    for (float a = startAngle + 0.1f; a < endAngle - 0.1f; a += 0.2f)
        ASSERT_TRUE (isWhite (at (image, a, arcRadius))) << "angle " << a;
    EXPECT_TRUE (isWhite (at (image, endAngle, pointerDistance)));
}

TEST (MasterKnob, DisabledDrawsDimmedAndNeverLightens)
{
    uitest::ManualClock clock;
    Knob knob (1.0);
    hoverFully (knob.slider, clock);
    EXPECT_EQ (centreOf (knob.paint()).getARGB(), palette::keyBodyHover.getARGB()) << "lit under the pointer";

    // At the value 0 the arc is empty, so a point 1.5 radians along shows the bare track. Its
    // alpha of 89 is about 35 percent.
    Knob idle (0.0);
    idle.slider.setEnabled (false);
    const auto track = at (idle.paint(), startAngle + 1.5f, arcRadius);
    EXPECT_NEAR (track.getAlpha(), 89, 3);

    knob.slider.setEnabled (false); // the registry still holds alpha 1 until its next tick
    const auto image = knob.paint();
    EXPECT_EQ (centreOf (image).getARGB(), palette::keyBody.getARGB());
    const auto pointer = at (image, endAngle, pointerDistance);
    // White at half opacity over a body channel of 0x38 (56) gives (56 + 255) / 2, about 155.
    EXPECT_NEAR (pointer.getRed(), (0x38 + 255) / 2, 6) << "white at alpha 128 over the body";
    unregisterAnimationsUnder (knob.slider);
}

//==============================================================================
TEST (PresetSelectorLook, DisabledShowsOnlyItsDimmedBackgroundAndText)
{
    auto& look = getPresetSelectorButtonLookAndFeel();
    juce::TextButton b ("S");
    b.setSize (40, 40);
    b.setToggleState (true, juce::dontSendNotification);
    b.setEnabled (false);

    // The button is toggled on and drawn as both highlighted and pressed, so any of these states
    // leaking into the disabled look would change the colour. An alpha of 178 is about 70 percent.
    const auto bg = centreOf (paintBackground (look, b, true, true));
    EXPECT_EQ (bg.getAlpha(), 178);
    EXPECT_NEAR (bg.getRed(), palette::keyBody.getRed(), 1) << "premultiplied storage rounds";
    EXPECT_EQ (strongestPixel (paintText (look, b, false, false)).getAlpha(), 89);

    b.setEnabled (true);
    EXPECT_EQ (strongestPixel (paintText (look, b, false, false)).getAlpha(), 255);
}

TEST (PresetSelectorLook, ToggleOverlayUnlessSuppressed)
{
    auto& look = getPresetSelectorButtonLookAndFeel();
    juce::TextButton b;
    b.setSize (40, 40);
    const auto off = centreOf (paintBackground (look, b, false, false));
    EXPECT_EQ (off.getARGB(), palette::keyBody.getARGB());

    b.setToggleState (true, juce::dontSendNotification);
    const auto on = centreOf (paintBackground (look, b, false, false));
    // The overlay only has to lighten the key, so the test does not fix its strength.
    EXPECT_GT (on.getRed(), off.getRed());

    // The property removes the toggle overlay alone: the button remains toggled on but looks as it
    // does when off.
    b.getProperties().set (lookProperties::suppressToggleOverlay, true);
    EXPECT_EQ (centreOf (paintBackground (look, b, false, false)).getARGB(), off.getARGB());
    EXPECT_NE (centreOf (paintBackground (look, b, false, true)).getARGB(), off.getARGB()) << "a press still shows";

    // Unrounded corners fill the corner pixel.
    EXPECT_EQ (paintBackground (look, b, false, false).getPixelAt (0, 0).getAlpha(), 0);
    // A corner is rounded while its property is absent, which leaves pixel (0, 0) clear. Setting
    // roundTL to false squares that corner.
    b.getProperties().set (lookProperties::roundTL, false);
    EXPECT_EQ (paintBackground (look, b, false, false).getPixelAt (0, 0).getAlpha(), 255);
}

TEST (RandoLook, NoBackgroundUnlessThePointerIsOnIt)
{
    uitest::ManualClock clock;
    auto& look = getRandoButtonLookAndFeel();
    juce::TextButton b ("RANDO");
    b.setSize (80, 32);
    // The hover alpha is driven to 1 first, to prove that this look goes by the highlighted
    // argument: a stale fade must not leave a background behind.
    hoverFully (b, clock);

    EXPECT_TRUE (isEmpty (paintBackground (look, b, false, false))) << "even with a hover alpha left over";
    EXPECT_EQ (centreOf (paintBackground (look, b, true, false)).getARGB(), palette::keyBodyHover.getARGB());
    EXPECT_EQ (centreOf (paintBackground (look, b, true, true)).getARGB(), 0xFF545454u);
    b.setEnabled (false);
    EXPECT_TRUE (isEmpty (paintBackground (look, b, true, true)));
    unregisterAnimationsUnder (b);
}

TEST (NoDrawLook, DrawsNothing)
{
    auto& look = getNoDrawLookAndFeel();
    juce::TextButton b ("hidden");
    b.setSize (50, 20);
    EXPECT_TRUE (isEmpty (paintBackground (look, b, true, true)));
    EXPECT_TRUE (isEmpty (paintText (look, b, true, true)));

    juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    s.setSize (100, 20);
    // The slider goes through its own paint method, which calls the slider drawing of the look
    // that the two button helpers never reach.
    s.setLookAndFeel (&look);
    EXPECT_TRUE (isEmpty (uitest::paintToImage (s)));
    s.setLookAndFeel (nullptr);
}

TEST (InfoCardLook, OnColoursHoverAndFlash)
{
    uitest::ManualClock clock;
    auto& look = getInfoCardButtonLookAndFeel();
    juce::TextButton b ("manual");
    b.setSize (96, 32);
    EXPECT_EQ (centreOf (paintBackground (look, b, false, false)).getARGB(), 0xFF2D2D2Du);

    b.getProperties().set (lookProperties::infoButtonOn, true);
    EXPECT_EQ (centreOf (paintBackground (look, b, false, false)).getARGB(), palette::accent.getARGB());
    hoverFully (b, clock);
    EXPECT_EQ (centreOf (paintBackground (look, b, false, false)).getARGB(), 0xFFDC91C2u);

    triggerFlashPulse (b);
    // No tick runs between the advance and the paint, so the pulse is worked out from the clock
    // while drawing. 50 ms in, the flash covers the hover colour, and at 350 ms it is over and the
    // hover colour returns.
    clock.advance (50);
    EXPECT_EQ (centreOf (paintBackground (look, b, false, false)).getARGB(), palette::flashGrey.getARGB());
    clock.advance (300);
    EXPECT_EQ (centreOf (paintBackground (look, b, false, false)).getARGB(), 0xFFDC91C2u);

    EXPECT_FLOAT_EQ (look.getTextButtonFont (b, 32).getHeight(), 15.0f);
    EXPECT_EQ (strongestPixel (paintText (look, b, false, false)).getARGB(), 0xFFFFFFFFu);
    unregisterAnimationsUnder (b);
}

TEST (AdvancedToggleLook, TextColoursByStateHoverAndTransition)
{
    uitest::ManualClock clock;
    auto& look = getAdvancedAmpToggleButtonLookAndFeel();
    juce::TextButton b ("SAFE");
    b.setSize (80, 30);
    registerHoverFade (b, false);
    EXPECT_TRUE (isEmpty (paintBackground (look, b, true, true)));

    EXPECT_EQ (strongestPixel (paintText (look, b, false, false)).getARGB(), 0xFF6C6E6Fu);
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (strongestPixel (paintText (look, b, false, false)).getARGB(), 0xFFFFFFFFu);

    b.setToggleState (false, juce::dontSendNotification);
    // The property changes only the colour of the off state. The button is toggled off first,
    // because on is white anyway.
    b.getProperties().set (lookProperties::forceWhiteOffText, true);
    EXPECT_EQ (strongestPixel (paintText (look, b, false, false)).getARGB(), 0xFFFFFFFFu);
    // Full hover replaces the forced white too, so the text becomes grey under the pointer.
    hoverFully (b, clock);
    EXPECT_EQ (strongestPixel (paintText (look, b, false, false)).getARGB(), 0xFFB6B7B7u);

    // A running transition takes priority over state and hover. After 125 of 250 ms it is exactly
    // halfway between its two colours.
    startColourTransition (b, juce::Colours::white, juce::Colour (0xFF6C6E6F), 250);
    clock.advance (125);
    EXPECT_EQ (strongestPixel (paintText (look, b, false, false)).getARGB(),
               juce::Colours::white.interpolatedWith (juce::Colour (0xFF6C6E6F), 0.5f).getARGB());
    unregisterAnimationsUnder (b);
}
