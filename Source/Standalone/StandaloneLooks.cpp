/*
 * Fades buttons in and out under the mouse and paints them from the result. An animator listens to
 * one component's mouse, moves a number between 0 and 1 on a timer, stores it in a component
 * property and asks for a repaint; the look-and-feels read that property while painting and mix
 * their colours by it. The property is the sole link between the two sides, so a button without an
 * animator still paints, using a plain hover state. The banner's buttons and the message card's
 * button use separate property names and fade curves.
 */
#include "Standalone/StandaloneLooks.h"

#include "Platform/Platform.h"

namespace juce::orvvix_standalone
{
namespace
{
const juce::Identifier hoverAlphaId ("orv_hover_alpha");
const juce::Identifier hoverHolderId ("orv_hover_animator");
const juce::Identifier startupAlphaId ("orv_startup_hover_alpha");
const juce::Identifier startupHolderId ("orv_startup_hover_animator");

const juce::Colour buttonBase (0xFF2D2D2D), buttonHover (0xFF4C4C4C);
const juce::Colour accentBase (0xFFD368AC), accentHover (0xFFDC91C2);
const juce::Colour dangerBase (0xFF952020), dangerHover (0xFFB03030);
constexpr float cornerSize = 12.0f;
constexpr float downBrightness = 0.04f;
// Out of 255: about 45 % opacity for a disabled button's fill and 40 % for its text.
constexpr juce::uint8 disabledFillAlpha = 115;
constexpr juce::uint8 disabledTextAlpha = 102;
constexpr float bannerFontHeight = 15.0f;
constexpr float cardButtonFontHeight = 16.0f;

float linear (float t) { return t; }
// Slow at both ends and quickest in the middle: 0.25 gives about 0.16, 0.5 gives 0.5.
float smoothstep (float t) { return t * t * (3.0f - 2.0f * t); }

float readAlpha (const juce::Component& c, const juce::Identifier& id, float fallback)
{
    // A disabled component shows no hover, whatever its animator last stored.
    if (! c.isEnabled())
        return 0.0f;
    const auto* v = c.getProperties().getVarPointer (id);
    return juce::jlimit (0.0f, 1.0f, v != nullptr ? (float) (double) *v : fallback);
}

bool flag (const juce::Component& c, const char* name)
{
    return (bool) c.getProperties().getWithDefault (name, false);
}

void drawCentredText (juce::Graphics& g, juce::TextButton& button, const juce::Font& font, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}
} // namespace

FadingHoverAnimator::FadingHoverAnimator (juce::Component& c, const juce::Identifier& alphaProperty, Curve fadeCurve)
    : component (&c), property (alphaProperty), curve (fadeCurve)
{
    // From now on the property exists, so readers use it in place of their fallback.
    c.getProperties().set (property, 0.0);
    // True includes the mouse events of nested children.
    c.addMouseListener (this, true);
}

FadingHoverAnimator::~FadingHoverAnimator()
{
    stopTimer();
    // The animator is kept in the component's own property set and so normally dies while the
    // component is being destroyed. The safe pointer is null by then, and there is no listener
    // left to remove.
    if (component != nullptr)
        component->removeMouseListener (this);
}

void FadingHoverAnimator::fadeTo (float target)
{
    // Starting from the value reached avoids a jump when the mouse turns back halfway. The new
    // fade still takes the full 250 ms: leaving at 0.4 goes from 0.4 to 0 in that time.
    fromAlpha = currentAlpha;
    toAlpha = target;
    startTime = orv::platform::nowMs();
    startTimer (timerIntervalMs);
}

void FadingHoverAnimator::timerCallback()
{
    if (component == nullptr)
    {
        stopTimer();
        return;
    }
    const auto elapsed = (float) (juce::int32) (orv::platform::nowMs() - startTime);
    const float t = juce::jlimit (0.0f, 1.0f, elapsed / (float) fadeMs);
    // 100 ms into a fade from 0 to 1, t is 0.4: the linear curve stores 0.4 and the smooth one
    // about 0.35. Both curves give 1 at t = 1, so the fade ends on its target.
    currentAlpha = fromAlpha + (toAlpha - fromAlpha) * curve (t);
    component->getProperties().set (property, (double) currentAlpha);
    component->repaint();
    if (t >= 1.0f)
        stopTimer();
}

HoverAnimator::HoverAnimator (juce::Component& c) : FadingHoverAnimator (c, hoverAlphaId, linear) {}

void installStandaloneHoverAnimator (juce::Component& component)
{
    // A second call changes nothing, so a component never has two animators writing to the same
    // property. The property set holds the reference that keeps the new holder alive.
    if (! component.getProperties().contains (hoverHolderId))
        component.getProperties().set (hoverHolderId, new HoverAnimatorHolder (component));
}

float getStandaloneHoverAlpha (const juce::Component& component, bool fallbackHovered)
{
    return readAlpha (component, hoverAlphaId, fallbackHovered ? 1.0f : 0.0f);
}

ButtonLookAndFeel::ButtonLookAndFeel()
{
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

void ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const bool accent = flag (button, "accentWhenOff");
    auto base = accent ? accentBase : buttonBase;
    auto hover = accent ? accentHover : buttonHover;
    const bool on = button.getToggleState();
    // A button carrying both flags, like the record button, qualifies whether on or off; the mute
    // button has one and turns red while on.
    if ((flag (button, "dangerWhenOn") && on) || (flag (button, "dangerWhenOff") && ! on))
    {
        // Both the resting and the hover colour move toward red, so the hover still shows on a red
        // button. Without the property the alpha is 1 and the red is full; at 0 the button looks
        // plain.
        const float a = juce::jlimit (0.0f, 1.0f, (float) (double) button.getProperties().getWithDefault ("orv_danger_alpha", 1.0));
        base = base.interpolatedWith (dangerBase, a);
        hover = hover.interpolatedWith (dangerHover, a);
    }
    // The highlighted or pressed state matters only for a button that has no animator.
    auto c = base.interpolatedWith (hover, getStandaloneHoverAlpha (button, highlighted || down));
    if (down)
        c = c.brighter (downBrightness);
    c = c.withAlpha (button.isEnabled() ? (juce::uint8) 255 : disabledFillAlpha);
    g.setColour (c);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), cornerSize);
}

juce::Font ButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getMontserratMediumFont (bannerFontHeight);
}

void ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawCentredText (g, button, getTextButtonFont (button, button.getHeight()),
                     juce::Colours::white.withAlpha (button.isEnabled() ? (juce::uint8) 255 : disabledTextAlpha));
}
} // namespace juce::orvvix_standalone

namespace orvStandaloneStartup
{
using namespace juce::orvvix_standalone;

HoverAnimator::HoverAnimator (juce::Component& c) : FadingHoverAnimator (c, startupAlphaId, smoothstep) {}

void installStartupHoverAnimator (juce::Component& component)
{
    if (! component.getProperties().contains (startupHolderId))
        component.getProperties().set (startupHolderId, new HoverAnimatorHolder (component));
}

float getStartupHoverAlpha (const juce::Component& component)
{
    // The fallback without an animator is a jump between 0 and 1, counting the mouse over a child
    // as over the component.
    return readAlpha (component, startupAlphaId, component.isMouseOver (true) ? 1.0f : 0.0f);
}

void StartupButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool, bool down)
{
    const auto area = button.getLocalBounds().toFloat();
    g.setColour (buttonBase.interpolatedWith (accentBase, getStartupHoverAlpha (button)));
    g.fillRoundedRectangle (area, cornerSize);
    // A half-transparent white layer marks the press, whatever point the hover fade has reached.
    if (down)
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.fillRoundedRectangle (area, cornerSize);
    }
}

juce::Font StartupButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getMontserratMediumFont (cardButtonFontHeight);
}

void StartupButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawCentredText (g, button, getTextButtonFont (button, button.getHeight()), juce::Colours::white);
}
} // namespace orvStandaloneStartup
