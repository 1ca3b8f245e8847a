/*
 * Animates a hover amount with a timer that runs only while the amount has somewhere to go. Mouse
 * enter and exit, or a change of the held state, start the timer; each tick moves the amount a
 * step, publishes it as a component property and repaints, and painters read that property through
 * getHoverFaderAlpha. The component's properties own the holder, which owns the fader, so the
 * fader goes away with them.
 */
#include "Presets/HoverFader.h"

namespace orvLAB::presets
{
namespace
{
const juce::Identifier hoverAlphaKey ("hoverAlpha");
const juce::Identifier hoverFaderKey ("hoverFader");
constexpr int tickMs = 16;
// A full fade takes nine ticks, about 144 ms; the tenth finds the target reached and stops the
// timer.
constexpr float stepPerTick = 1.0f / 9.0f;

class HoverFader : public juce::ReferenceCountedObject,
                   private juce::MouseListener,
                   private juce::Timer
{
public:
    explicit HoverFader (juce::Component& c)
        : component (&c)
    {
        c.getProperties().set (hoverAlphaKey, 0.0);
        c.addMouseListener (this, false);
    }

    ~HoverFader() override
    {
        stopTimer();
        // The component keeps a plain pointer to its listener, so the fader must be taken off if
        // it goes first.
        if (auto* c = component.getComponent())
            c->removeMouseListener (this);
    }

    void setHeld (bool shouldHold)
    {
        held = shouldHold;
        startIfIdle();
    }

    bool isRunning() const { return isTimerRunning(); }
    void step() { timerCallback(); }

private:
    void mouseEnter (const juce::MouseEvent&) override { startIfIdle(); }
    void mouseExit (const juce::MouseEvent&) override { startIfIdle(); }

    void startIfIdle()
    {
        // Restarting a running timer would postpone its next tick. A needless start costs one
        // tick, which finds nothing to do and stops.
        if (! isTimerRunning())
            startTimer (tickMs);
    }

    void timerCallback() override
    {
        auto* c = component.getComponent();
        if (c == nullptr)
        {
            stopTimer();
            return;
        }
        // Children count as the component: moving onto one sends mouseExit here, yet the target
        // stays 1.
        const float target = held || c->isMouseOver (true) ? 1.0f : 0.0f;
        // Snaps to the exact target to shed rounding error from the repeated steps.
        if (std::abs (target - alpha) < 0.001f)
        {
            alpha = target;
            c->getProperties().set (hoverAlphaKey, (double) target);
            stopTimer();
            return;
        }
        alpha = target > alpha ? juce::jmin (target, alpha + stepPerTick) : juce::jmax (target, alpha - stepPerTick);
        c->getProperties().set (hoverAlphaKey, (double) alpha);
        c->repaint();
    }

    // Weak, because the fader is destroyed with the component's properties, while the component
    // itself is being torn down.
    juce::Component::SafePointer<juce::Component> component;
    bool held = false;
    float alpha = 0.0f;
};

// Kept in the component's properties; keeps the fader alive as long as the property.
struct HoverFaderHolder : juce::DynamicObject
{
    explicit HoverFaderHolder (HoverFader* f) : fader (f) {}
    juce::ReferenceCountedObjectPtr<HoverFader> fader;
};

HoverFader* findHoverFader (const juce::Component& component)
{
    auto* object = component.getProperties()[hoverFaderKey].getDynamicObject();
    // A missing property gives a null object, and the cast keeps that null, so callers test just
    // the result.
    auto* holder = dynamic_cast<HoverFaderHolder*> (object);
    return holder != nullptr ? holder->fader.get() : nullptr;
}
} // namespace

void installHoverFader (juce::Component& component)
{
    // A second fader would reset the amount to 0.
    if (component.getProperties().contains (hoverFaderKey))
        return;
    component.getProperties().set (hoverFaderKey, juce::var (new HoverFaderHolder (new HoverFader (component))));
}

void setHoverFaderHeld (juce::Component& component, bool held)
{
    if (auto* fader = findHoverFader (component))
        fader->setHeld (held);
    else
        component.getProperties().set (hoverAlphaKey, held ? 1.0 : 0.0);
}

float getHoverFaderAlpha (const juce::Component& component, bool fallback)
{
    const auto& value = component.getProperties()[hoverAlphaKey];
    // Tells an absent property from a stored 0.
    if (value.isVoid())
        return fallback ? 1.0f : 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) (double) value);
}

bool hasHoverFader (const juce::Component& component) { return findHoverFader (component) != nullptr; }

bool isHoverFaderRunning (const juce::Component& component)
{
    auto* fader = findHoverFader (component);
    return fader != nullptr && fader->isRunning();
}

bool stepHoverFader (juce::Component& component)
{
    auto* fader = findHoverFader (component);
    if (fader == nullptr)
        return false;
    fader->step();
    return true;
}
} // namespace orvLAB::presets
