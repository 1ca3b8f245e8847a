// Hover fades and knob value read-outs, shared by every custom-drawn control.
//
// The hover-fade registry gives a registered component an alpha that moves toward 1 while the
// mouse is over it (or while it is forced hovered, as during a drag) and toward 0 otherwise,
// at 4 per second; looks blend their idle colour toward their hover colour by it. It is
// process-wide and shared by every open editor; each editor's 16 ms timer calls
// tickHoverFaders with the clock, and the registry steps by the time since its own last step,
// so two editors do not make the fades run twice as fast.
//
// A HoverHint turns the caption under a knob into the knob's value while it is dragged, holds
// it after the drag, fades it out and fades the caption back in.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
// Hover-fade registry.

// Registers c once (a second call keeps the first includeChildren).
void registerHoverFade (juce::Component& c, bool includeChildren);

// Forces c to count as hovered (true) or releases it (false), and repaints it. Registers an
// unknown component with includeChildren true.
void setHoverFadeTarget (juce::Component& c, bool hovered);

// The alpha 0..1 of a registered component; for another component 1 or 0 by fallbackHovered.
float getHoverFadeAlpha (const juce::Component& c, bool fallbackHovered);

// One step of every fade at clock time nowMs (orv::platform::nowMs): the step is the time since
// the registry's previous step (1/60 s on its first), clamped to 0..0.1 s. Removes entries of
// deleted components; repaints a component whose alpha moved by more than 0.001.
void tickHoverFaders (juce::uint32 nowMs);

// Removes from the hover, flash and transition registries every entry of root or of a
// component inside root, and every entry whose component is gone. An editor calls it with
// itself in its destructor, before its children go.
void unregisterAnimationsUnder (juce::Component& root);

// How many entries the three registries hold, for tests.
struct AnimationRegistrySizes
{
    size_t hoverFades = 0, flashPulses = 0, transitions = 0;
};
AnimationRegistrySizes getAnimationRegistrySizes();

// True when c is root or root is among c's ancestors.
bool isComponentUnder (const juce::Component* c, const juce::Component& root);

//==============================================================================
// Hover hints.

struct HoverHint
{
    enum State
    {
        idleHidden = 0,
        idleCaption = 1,
        valueFadingIn = 2,
        valueShown = 3,
        valueHolding = 4,
        valueFadingOut = 5,
        captionFadingIn = 6
    };

    juce::WeakReference<juce::Component> knob;
    juce::WeakReference<juce::Component> label;
    std::function<juce::String()> valueText;
    bool captionMode = true;
    juce::String caption;
    int holdMs = 2500;
    int fadeMs = 250;
    int valueFadeInMs = 50;
    juce::Colour textColour { 0xFFFFFFFF };
    juce::Font font;
    std::function<void()> savedOnValueChange, savedOnDragStart, savedOnDragEnd;
    int state = idleHidden;
    juce::uint32 stateStartMs = 0;
    bool showingValue = false;

    HoverHint() = default;
    ~HoverHint();
    HoverHint (const HoverHint&) = delete;
    HoverHint& operator= (const HoverHint&) = delete;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HoverHint)
};

// Attaches a hint to a knob and its caption label (see HoverHint); the caller owns it and
// deletes it before the knob and label go.
std::unique_ptr<HoverHint> attachHoverHint (juce::Slider& knob, juce::Label& label,
                                            std::function<juce::String()> valueText, bool captionMode,
                                            const juce::String& caption, double holdSeconds = 2.5,
                                            double fadeSeconds = 0.25);

// Gives the knob back the three callbacks it had when the hint was attached (whatever was
// installed later is dropped). Run by the hint's destructor; safe to call twice.
void detachHoverHint (HoverHint& hint);

// Advances the hint's timeline to clock time nowMs; the owner calls it once per tick.
void stepHoverHint (HoverHint& hint, juce::uint32 nowMs);
