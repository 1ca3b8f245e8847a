/*
 * Runs two timer-driven animations: hover fades for registered components, and the timeline of a
 * knob's value label. The fades live in one shared registry whose tick moves each alpha toward its
 * target and repaints on change, while painting code reads the alpha. A hint belongs to its caller
 * instead: the knob's callbacks set its state, and stepHoverHint moves it on from there by the
 * clock. Clearing a component tree out of the three animation registries also starts here.
 */
#include "UI/HoverAnimation.h"

#include "Platform/Platform.h"
#include "UI/FlashAnimation.h"
#include "UI/Fonts.h"

#include <vector>

namespace
{
constexpr float fadePerSecond = 4.0f; // a full fade takes 0.25 s
constexpr float firstStepSeconds = 1.0f / 60.0f;
// Caps the step after a stall: at 4 per second, 0.1 s moves an alpha by at most 0.4, so a full
// fade still takes three steps instead of jumping.
constexpr float maxStepSeconds = 0.1f;
constexpr float repaintThreshold = 0.001f;

struct HoverFadeEntry
{
    juce::WeakReference<juce::Component> component;
    bool includeChildren = false;
    // Counts as mouse-over until released, wherever the mouse is.
    bool forcedHover = false;
    float alpha = 0.0f;
};

struct HoverFadeRegistry
{
    std::vector<HoverFadeEntry> entries;
    // False until the first step, while lastStepMs holds no real time yet.
    bool stepped = false;
    juce::uint32 lastStepMs = 0;

    HoverFadeEntry* find (const juce::Component& c)
    {
        for (auto& e : entries)
            if (e.component.get() == &c)
                return &e;
        return nullptr;
    }

    // The seconds since this registry's previous step, whichever editor ticked it.
    float stepSeconds (juce::uint32 nowMs)
    {
        float dt = firstStepSeconds;
        // Two editors ticking in turn at 0, 8, 16 and 24 ms give steps of 8 ms, which add up to
        // real time. The signed difference makes a clock that steps back give 0, not a huge step.
        if (stepped)
            dt = juce::jlimit (0.0f, maxStepSeconds, (float) (int32_t) (nowMs - lastStepMs) / 1000.0f);
        stepped = true;
        lastStepMs = nowMs;
        return dt;
    }
};

HoverFadeRegistry& hoverRegistry()
{
    static HoverFadeRegistry registry;
    return registry;
}

float targetAlpha (const HoverFadeEntry& e, const juce::Component& c)
{
    // Tested first, so disabling beats both a forced hover and the mouse.
    if (! c.isEnabled())
        return 0.0f;
    if (e.forcedHover || c.isMouseOver (e.includeChildren))
        return 1.0f;
    return 0.0f;
}
} // namespace

void registerHoverFade (juce::Component& c, bool includeChildren)
{
    auto& registry = hoverRegistry();
    // The entry starts at alpha 0, so a component registered while under the mouse fades in over
    // the next ticks instead of lighting up at once.
    if (registry.find (c) == nullptr)
        registry.entries.push_back ({ &c, includeChildren, false, 0.0f });
}

void setHoverFadeTarget (juce::Component& c, bool hovered)
{
    auto& registry = hoverRegistry();
    if (registry.find (c) == nullptr)
        registerHoverFade (c, true);
    // Looked up again because registering may have moved the vector's storage; the entry is sure
    // to exist now. The alpha itself is left to the ticks.
    registry.find (c)->forcedHover = hovered;
    c.repaint();
}

float getHoverFadeAlpha (const juce::Component& c, bool fallbackHovered)
{
    if (const auto* e = hoverRegistry().find (c))
        return juce::jlimit (0.0f, 1.0f, e->alpha);
    return fallbackHovered ? 1.0f : 0.0f;
}

void tickHoverFaders (juce::uint32 nowMs)
{
    auto& registry = hoverRegistry();
    // Taken once, before the loop, so the entries all move by the same amount: 4 * 0.016 = 0.064
    // after 16 ms.
    const float step = fadePerSecond * registry.stepSeconds (nowMs);
    auto& entries = registry.entries;

    for (auto i = entries.size(); i-- > 0;)
    {
        auto& e = entries[i];
        auto* c = e.component.get();
        if (c == nullptr)
        {
            entries.erase (entries.begin() + (std::ptrdiff_t) i);
            continue;
        }

        const float target = targetAlpha (e, *c);
        const float before = e.alpha;
        // min and max stop at the target: a step of 0.064 from 0.96 gives 1.0, not 1.024. An alpha
        // already there stays put and causes no repaint.
        e.alpha = target > e.alpha ? std::min (e.alpha + step, target) : std::max (e.alpha - step, target);

        if (std::abs (e.alpha - before) > repaintThreshold)
            c->repaint();
    }
}

AnimationRegistrySizes getAnimationRegistrySizes()
{
    // Entries of deleted components count until a tick or an unregister removes them.
    auto sizes = getPulseAndTransitionCounts();
    sizes.hoverFades = hoverRegistry().entries.size();
    return sizes;
}

bool isComponentUnder (const juce::Component* c, const juce::Component& root)
{
    // A null c skips the loop and gives false.
    for (; c != nullptr; c = c->getParentComponent())
        if (c == &root)
            return true;
    return false;
}

void unregisterAnimationsUnder (juce::Component& root)
{
    auto& entries = hoverRegistry().entries;
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&root] (const HoverFadeEntry& e)
                                   {
                                       auto* c = e.component.get();
                                       return c == nullptr || isComponentUnder (c, root);
                                   }),
                   entries.end());

    unregisterPulsesAndTransitionsUnder (root);
}

//==============================================================================
namespace
{
// Null once the label is gone, which the handlers and stepHoverHint check before touching it.
juce::Label* labelOf (HoverHint& hint) { return dynamic_cast<juce::Label*> (hint.label.get()); }

// Calling an empty std::function would throw, so a hint without valueText shows an empty text.
juce::String currentValueText (const HoverHint& hint) { return hint.valueText ? hint.valueText() : juce::String(); }

void onHintValueChange (HoverHint& hint)
{
    // showingValue stays true through the hold and the fade-out, so a value changed then still
    // updates the label. Once the caption is back, value changes leave it alone.
    if (auto* label = labelOf (hint); label != nullptr && hint.showingValue)
        label->setText (currentValueText (hint), juce::dontSendNotification);
}

void onHintDragStart (HoverHint& hint)
{
    auto* label = labelOf (hint);
    if (label == nullptr)
        return;

    hint.showingValue = true;
    label->setVisible (true);
    label->setText (currentValueText (hint), juce::dontSendNotification);

    if (hint.captionMode)
    {
        // The value takes the caption's place at once. valueShown isn't timed, so stateStartMs
        // needs no new value.
        label->setAlpha (1.0f);
        hint.state = HoverHint::valueShown;
    }
    else
    {
        label->setAlpha (0.0f);
        hint.state = HoverHint::valueFadingIn;
        hint.stateStartMs = orv::platform::nowMs();
    }
}

void onHintDragEnd (HoverHint& hint)
{
    if (labelOf (hint) != nullptr && hint.showingValue)
    {
        // stepHoverHint times the hold from here; a new drag before the value has gone starts it
        // over.
        hint.state = HoverHint::valueHolding;
        hint.stateStartMs = orv::platform::nowMs();
    }
}

// A handler that runs the knob's previous callback first, then the hint's step, and does
// nothing more once the hint is gone.
std::function<void()> chainToHint (HoverHint& hint, std::function<void()> previous, void (*handler) (HoverHint&))
{
    // A copy of this handler can outlive the hint, hence the weak reference.
    return [weak = juce::WeakReference<HoverHint> (&hint), previous = std::move (previous), handler]
    {
        // Going first lets a valueText that reads what this callback updates see the new value.
        if (previous)
            previous();
        if (auto* h = weak.get())
            handler (*h);
    };
}

float progress (int32_t elapsed, int durationMs)
{
    // Ends a fade without length at once and avoids dividing by zero.
    if (durationMs < 1)
        return 1.0f;
    return juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) durationMs);
}

// A fade-in step of the label; at its end the label is fully opaque and the hint moves on.
void fadeLabelIn (HoverHint& hint, juce::Label& label, int32_t elapsed, int durationMs, HoverHint::State next)
{
    const float p = progress (elapsed, durationMs);
    label.setAlpha (p);
    // The states that follow a fade-in are untimed, so stateStartMs is left as it is.
    if (p >= 0.999f)
    {
        label.setAlpha (1.0f);
        hint.state = next;
    }
}
} // namespace

// Puts the knob's callbacks back while the saved copies still exist.
HoverHint::~HoverHint() { detachHoverHint (*this); }

std::unique_ptr<HoverHint> attachHoverHint (juce::Slider& knob, juce::Label& label,
                                            std::function<juce::String()> valueText, bool captionMode,
                                            const juce::String& caption, double holdSeconds, double fadeSeconds)
{
    auto hint = std::make_unique<HoverHint>();
    hint->knob = &knob;
    hint->label = &label;
    hint->valueText = std::move (valueText);
    hint->captionMode = captionMode;
    hint->caption = caption;
    // 2.5 s becomes 2500 ms. A negative hold becomes 0, so the fade-out starts at the next step
    // after the drag.
    hint->holdMs = std::max (0, juce::roundToInt (holdSeconds * 1000.0));
    hint->fadeMs = juce::roundToInt (fadeSeconds * 1000.0);
    // A fade that rounds below 1 ms, such as 0.0004 s, gets the 250 ms default.
    if (hint->fadeMs < 1)
        hint->fadeMs = 250;
    hint->font = getMontserratMediumFont (18.0f);

    // Lets clicks through to what lies beneath, so the label may overlap the knob.
    label.setInterceptsMouseClicks (false, false);
    label.setFont (hint->font);
    label.setColour (juce::Label::textColourId, hint->textColour);

    if (captionMode)
    {
        label.setVisible (true);
        label.setAlpha (1.0f);
        label.setText (caption, juce::dontSendNotification);
        hint->state = HoverHint::idleCaption;
    }
    else
    {
        label.setText ({}, juce::dontSendNotification);
        label.setAlpha (0.0f);
        label.setVisible (false);
        hint->state = HoverHint::idleHidden;
    }

    // Copied, not moved: one copy stays here for detachHoverHint and chainToHint takes another to
    // call. Hints stacked on one knob must detach in reverse order, or the first one's handlers
    // come back.
    hint->savedOnValueChange = knob.onValueChange;
    hint->savedOnDragStart = knob.onDragStart;
    hint->savedOnDragEnd = knob.onDragEnd;
    knob.onValueChange = chainToHint (*hint, hint->savedOnValueChange, onHintValueChange);
    knob.onDragStart = chainToHint (*hint, hint->savedOnDragStart, onHintDragStart);
    knob.onDragEnd = chainToHint (*hint, hint->savedOnDragEnd, onHintDragEnd);
    return hint;
}

void detachHoverHint (HoverHint& hint)
{
    if (auto* knob = dynamic_cast<juce::Slider*> (hint.knob.get()))
    {
        knob->onValueChange = std::move (hint.savedOnValueChange);
        knob->onDragStart = std::move (hint.savedOnDragStart);
        knob->onDragEnd = std::move (hint.savedOnDragEnd);
    }
    // With knob null, a second call skips the restore and can't overwrite the knob's callbacks
    // with the emptied ones.
    hint.knob = nullptr;
    hint.label = nullptr;
}

void stepHoverHint (HoverHint& hint, juce::uint32 nowMs)
{
    auto* label = labelOf (hint);
    if (label == nullptr)
        return;

    const auto elapsed = (int32_t) (nowMs - hint.stateStartMs);

    // A call makes at most one state change. After a drag that ends at 1000 with a 2500 ms hold,
    // the fade-out starts at the first tick from 3500 on.
    switch (hint.state)
    {
        case HoverHint::valueFadingIn:
            fadeLabelIn (hint, *label, elapsed, hint.valueFadeInMs, HoverHint::valueShown);
            break;
        case HoverHint::valueHolding:
            if (elapsed >= hint.holdMs)
            {
                hint.state = HoverHint::valueFadingOut;
                hint.stateStartMs = nowMs;
            }
            break;
        case HoverHint::valueFadingOut:
        {
            // 125 ms into a 250 ms fade gives 1 - 0.5 = 0.5.
            const float a = hint.fadeMs < 1 ? 0.0f : 1.0f - progress (elapsed, hint.fadeMs);
            label->setAlpha (a);
            if (a > 0.001f)
                break;

            // The label is invisible by now, so the change of text below isn't seen.
            hint.showingValue = false;
            label->setAlpha (0.0f);
            if (hint.captionMode)
            {
                label->setVisible (true);
                label->setText (hint.caption, juce::dontSendNotification);
                hint.state = HoverHint::captionFadingIn;
                // Restarts the count, so the caption's fade-in begins at alpha 0.
                hint.stateStartMs = nowMs;
            }
            else
            {
                label->setVisible (false);
                label->setText ({}, juce::dontSendNotification);
                hint.state = HoverHint::idleHidden;
            }
            break;
        }
        case HoverHint::captionFadingIn:
            fadeLabelIn (hint, *label, elapsed, hint.fadeMs, HoverHint::idleCaption);
            break;
        // The idle and shown states wait for a drag callback, not for time.
        default:
            break;
    }
}
