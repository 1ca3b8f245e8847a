// The standalone program's button looks and hover fades: the banner's buttons (plain,
// danger in red, accent in pink, chosen by component properties) and the message card's
// button, each faded by a hover animator that a holder object keeps alive in a component
// property. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Fonts.h"

namespace juce::orvvix_standalone
{
// A number 0..1 in a component property that moves toward 1 while the mouse is over the
// component (or one of its children) and toward 0 when it leaves, over 250 ms, on the
// millisecond clock (orv::platform::nowMs).
class FadingHoverAnimator : public juce::ReferenceCountedObject,
                            private juce::MouseListener,
                            private juce::Timer
{
public:
    using Curve = float (*) (float);
    FadingHoverAnimator (juce::Component& c, const juce::Identifier& alphaProperty, Curve curve);
    ~FadingHoverAnimator() override;

    static constexpr int fadeMs = 250;
    static constexpr int timerIntervalMs = 16;

    // Starts a fade toward 1 (the mouse came in) or 0 (it left) from the value reached.
    void hoverChanged (bool over) { fadeTo (over ? 1.0f : 0.0f); }

private:
    void mouseEnter (const juce::MouseEvent&) override { hoverChanged (true); }
    void mouseExit (const juce::MouseEvent&) override { hoverChanged (false); }
    void timerCallback() override;
    void fadeTo (float target);

    juce::Component::SafePointer<juce::Component> component;
    juce::Identifier property;
    Curve curve;
    float currentAlpha = 0, fromAlpha = 0, toAlpha = 0;
    juce::uint32 startTime = 0;
};

// Keeps an animator alive for as long as its component's property set holds the holder.
template <typename Animator>
class AnimatorHolder : public juce::DynamicObject
{
public:
    explicit AnimatorHolder (juce::Component& c) : animator (new Animator (c)) {}
    ~AnimatorHolder() override = default;
    juce::ReferenceCountedObjectPtr<Animator> animator;
};

class HoverAnimator : public FadingHoverAnimator
{
public:
    explicit HoverAnimator (juce::Component& c);
};
using HoverAnimatorHolder = AnimatorHolder<HoverAnimator>;

void installStandaloneHoverAnimator (juce::Component& component);
float getStandaloneHoverAlpha (const juce::Component& component, bool fallbackHovered);

// The banner's buttons: "#FF2D2D2D" (pink "#FFD368AC" with "accentWhenOff"), red while
// "dangerWhenOn" / "dangerWhenOff" applies, faded by "orv_danger_alpha" and the hover.
class ButtonLookAndFeel : public orvLAB::presets::OrvGlobalLNF
{
public:
    ButtonLookAndFeel();
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
} // namespace juce::orvvix_standalone

namespace orvStandaloneStartup
{
class HoverAnimator : public juce::orvvix_standalone::FadingHoverAnimator
{
public:
    explicit HoverAnimator (juce::Component& c);
};
using HoverAnimatorHolder = juce::orvvix_standalone::AnimatorHolder<HoverAnimator>;

void installStartupHoverAnimator (juce::Component& component);
float getStartupHoverAlpha (const juce::Component& component);

// The message card's button: grey turning pink with the hover.
class StartupButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};
} // namespace orvStandaloneStartup
