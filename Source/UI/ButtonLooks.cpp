/*
 * Paints text buttons in the two steps JUCE calls in turn, background and then label, so the label
 * stays on top of every fill. Most looks blend an idle colour towards a hover colour by the
 * fraction that getHoverFadeAlpha returns, then lay translucent fills over it, so the order of the
 * fills matters. Per-button options come through flag, which supplies a default for properties
 * that were not set. The getters at the end are the way in from outside; the look types themselves
 * stay local to the unnamed namespace.
 */
#include "UI/ButtonLooks.h"

#include "UI/FlashAnimation.h"
#include "UI/Fonts.h"
#include "UI/HoverAnimation.h"
#include "UI/Palette.h"

namespace orvLAB::ui
{
namespace
{
constexpr float cornerSize = 12.0f;
const juce::Colour toggleOffText { 0xFF6C6E6F };
const juce::Colour toggleOffHoverText { 0xFFB6B7B7 };
const juce::Colour infoOnHover { 0xFFDC91C2 };
// Typed as bytes so that withAlpha picks its 0..255 overload and not the 0..1 float one. 178 is
// about 70 % opaque, 89 about 35 %, 20 about 8 % and 15 about 6 %.
constexpr juce::uint8 disabledBackgroundAlpha = 178;
constexpr juce::uint8 disabledTextAlpha = 89;
constexpr juce::uint8 toggleOverlayAlpha = 20;
constexpr juce::uint8 pressOverlayAlpha = 15;

juce::Rectangle<float> boundsOf (const juce::Component& c) { return c.getLocalBounds().toFloat(); }

// The default applies only when the property is missing; one that is set to false stays false. A
// missing roundTL therefore reads as true, and a missing infoButtonOn as false.
bool flag (const juce::Component& c, const juce::Identifier& key, bool absent)
{
    const auto* v = c.getProperties().getVarPointer (key);
    return v != nullptr ? (bool) *v : absent;
}

// An alpha 0..1 as a colour byte: opaque at 1, otherwise rounded.
juce::uint8 alphaByte (float a) { return a >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (a * 255.0f); }

void fillRounded (juce::Graphics& g, const juce::Component& c, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (boundsOf (c), cornerSize);
}

struct AdvancedAmpToggleButtonLookAndFeel : juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return getMontserratMediumFont (18.0f); }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        const auto offColour = flag (button, lookProperties::forceWhiteOffText, false) ? juce::Colours::white : toggleOffText;
        // The hover blend starts from the chosen off colour, so ordinary grey text brightens under
        // the pointer while forced white text darkens towards the same grey.
        const auto hoverColour = offColour.interpolatedWith (toggleOffHoverText, getHoverFadeAlpha (button, button.isMouseOver (true)));

        juce::Colour colour;
        // When this returns true, its colour is used as it is and both toggle state and hover are
        // ignored. Otherwise the colour must be set here, since a default juce::Colour is
        // transparent.
        if (! getColourTransition (button, colour))
            colour = button.getToggleState() ? juce::Colours::white : hoverColour;

        g.setFont (getTextButtonFont (button, button.getHeight()));
        g.setColour (colour);
        g.drawText (button.getButtonText(), boundsOf (button), juce::Justification::centred, false);
    }
};

struct PresetSelectorButtonLookAndFeel : juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down) override
    {
        const auto b = boundsOf (button);
        juce::Path shape;
        // The flags go in the order top left, top right, bottom left, bottom right. A corner set
        // to false is drawn square, which lets keys sit flush against a neighbour. The overlays
        // below fill this same path, so they follow the same corners.
        shape.addRoundedRectangle (b.getX(), b.getY(), b.getWidth(), b.getHeight(), cornerSize, cornerSize,
                                   flag (button, lookProperties::roundTL, true), flag (button, lookProperties::roundTR, true),
                                   flag (button, lookProperties::roundBL, true), flag (button, lookProperties::roundBR, true));

        // A disabled key shows no hover, toggle or press: its idle colour, dimmed.
        const bool enabled = button.isEnabled();
        if (! enabled)
        {
            g.setColour (palette::keyBody.withAlpha (disabledBackgroundAlpha));
            g.fillPath (shape);
            return;
        }

        // A press counts as hover here, so the press overlay lies on the hover blend.
        g.setColour (palette::keyBody.interpolatedWith (palette::keyBodyHover, getHoverFadeAlpha (button, highlighted || down)));
        g.fillPath (shape);

        if (button.getToggleState() && ! flag (button, lookProperties::suppressToggleOverlay, false))
        {
            g.setColour (juce::Colours::white.withAlpha (toggleOverlayAlpha));
            g.fillPath (shape);
        }
        // Overlays add up: a key both toggled on and pressed gets white at 20 and then at 15,
        // together about 13 % white.
        if (down)
        {
            g.setColour (juce::Colours::white.withAlpha (pressOverlayAlpha));
            g.fillPath (shape);
        }
    }

    juce::Font getTextButtonFont (juce::TextButton&, int) override { return getMontserratMediumFont (21.0f); }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        const auto text = button.getButtonText();
        if (text.isEmpty())
            return;
        // The cast gives both branches the byte type; a plain 255 would turn the whole expression
        // into an int.
        g.setColour (juce::Colours::white.withAlpha (button.isEnabled() ? (juce::uint8) 255 : disabledTextAlpha));
        g.setFont (getTextButtonFont (button, button.getHeight()));
        g.drawText (text, boundsOf (button), juce::Justification::centred, true);
    }
};

struct RandoButtonLookAndFeel : juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down) override
    {
        // Without pointer or press nothing is painted, so the background disappears at once when
        // the pointer leaves, with no fade-out.
        if (! (highlighted || down) || ! button.isEnabled())
            return;

        // A press skips the fade and fills at full strength, even if the hover fade has only just
        // begun.
        if (down)
        {
            fillRounded (g, button, palette::keyBodyHover.brighter (palette::pressedBrighten));
            return;
        }

        // The fade is used as opacity, not as a blend between two colours, because this button has
        // no idle background. A value of 0.2 gives alpha 51.
        const float a = getHoverFadeAlpha (button, true);
        if (a > 0.0f)
            fillRounded (g, button, palette::keyBodyHover.withAlpha (alphaByte (a)));
    }

    juce::Font getTextButtonFont (juce::TextButton&, int) override { return getMontserratMediumFont (18.0f); }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down) override
    {
        g.setFont (getTextButtonFont (button, button.getHeight()));
        // The "on" text colour is used for the pressed state here; the toggle state plays no part.
        g.setColour (button.findColour (down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
        g.drawText (button.getButtonText(), boundsOf (button), juce::Justification::centred, true);
    }
};

// Only these three methods are emptied. Anything else, such as a rotary slider, would still be
// painted by LookAndFeel_V4.
struct NoDrawLookAndFeel : juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                           juce::Slider&) override
    {
    }
};

struct InfoCardButtonLookAndFeel : juce::LookAndFeel_V4
{
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool) override
    {
        // The on state swaps both ends of the hover blend, so an on button keeps its own hover
        // colour.
        const bool on = flag (button, lookProperties::infoButtonOn, false);
        const auto idle = on ? palette::accent : palette::fieldBackground;
        const auto hover = on ? infoOnHover : palette::keyBodyHover;
        fillRounded (g, button, idle.interpolatedWith (hover, getHoverFadeAlpha (button, button.isMouseOver (true))));

        // Drawn after the hover fill so that the flash covers it in either state; at 0 the extra
        // fill is skipped.
        if (const float f = getFlashPulseAlpha (button); f > 0.0f)
            fillRounded (g, button, palette::flashGrey.withAlpha (alphaByte (f)));
    }

    juce::Font getTextButtonFont (juce::TextButton&, int) override { return getMontserratMediumFont (15.0f); }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        g.setColour (juce::Colours::white);
        g.setFont (getTextButtonFont (button, button.getHeight()));
        // Upper case is applied only while painting; the button's stored text keeps its own case.
        g.drawText (button.getButtonText().toUpperCase(), boundsOf (button), juce::Justification::centred, false);
    }
};

// One instance per look, built on first use, after JUCE's own static colours.
template <typename Look>
juce::LookAndFeel_V4& sharedLook()
{
    static Look look;
    return look;
}
} // namespace

// Callers get a reference to the shared object and must not delete it; setLookAndFeel takes a
// pointer without taking ownership.
juce::LookAndFeel_V4& getAdvancedAmpToggleButtonLookAndFeel() { return sharedLook<AdvancedAmpToggleButtonLookAndFeel>(); }
juce::LookAndFeel_V4& getPresetSelectorButtonLookAndFeel() { return sharedLook<PresetSelectorButtonLookAndFeel>(); }
juce::LookAndFeel_V4& getRandoButtonLookAndFeel() { return sharedLook<RandoButtonLookAndFeel>(); }
juce::LookAndFeel_V4& getNoDrawLookAndFeel() { return sharedLook<NoDrawLookAndFeel>(); }
juce::LookAndFeel_V4& getInfoCardButtonLookAndFeel() { return sharedLook<InfoCardButtonLookAndFeel>(); }
} // namespace orvLAB::ui
