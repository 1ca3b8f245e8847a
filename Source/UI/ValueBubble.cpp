/*
 * Steps the bubble through its fade states: a press shows it, a release starts the hold, and tick
 * carries it through the fade out to hidden. Presses and releases arrive through the mouse
 * listener on the knob, value changes through the hooked onValueChange. The timed states measure
 * their age from stateStartMs, so code that enters one must stamp it. The text is fetched on a
 * press and on value changes while the bubble is visible, and paint draws that stored copy.
 */
#include "UI/ValueBubble.h"

#include "Platform/Platform.h"
#include "UI/Fonts.h"

namespace
{
constexpr juce::uint8 bubbleAlpha = 166; // 0.65
constexpr int inset = 4;
} // namespace

rackKnobValueOverlay::rackKnobValueOverlay (juce::Slider& knobToFollow, std::function<juce::String()> textFn,
                                            int hold, int fadeIn, int fadeOut)
    : font (getMontserratMediumFont (18.0f)),
      knob (&knobToFollow),
      textFunction (std::move (textFn)),
      holdMs (hold),
      fadeInMs (fadeIn),
      fadeOutMs (fadeOut),
      knobListener (*this)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);

    // With false, events of the slider's child components, such as its text box, are not
    // delivered.
    knobToFollow.addMouseListener (&knobListener, false);
    previousOnValueChange = std::move (knobToFollow.onValueChange);
    knobToFollow.onValueChange = [self = juce::Component::SafePointer<rackKnobValueOverlay> (this)]
    {
        if (self != nullptr)
            self->knobValueChanged();
    };
}

rackKnobValueOverlay::~rackKnobValueOverlay()
{
    // A knob that went first leaves nothing to give back. The restore overwrites whatever callback
    // is installed by then, so several bubbles on one knob must go in reverse order of creation.
    if (auto* k = knob.getComponent())
    {
        k->removeMouseListener (&knobListener);
        k->onValueChange = std::move (previousOnValueChange);
    }
}

juce::String rackKnobValueOverlay::currentText() const { return textFunction ? textFunction() : juce::String(); }

void rackKnobValueOverlay::KnobListener::mouseDown (const juce::MouseEvent& e)
{
    if (auto* b = bubble.getComponent())
        b->knobPressed (e);
}

void rackKnobValueOverlay::KnobListener::mouseUp (const juce::MouseEvent& e)
{
    if (auto* b = bubble.getComponent())
        b->knobReleased (e);
}

void rackKnobValueOverlay::knobPressed (const juce::MouseEvent& e)
{
    if (e.eventComponent != knob.getComponent())
        return;

    text = currentText();
    setVisible (true);
    // A press while the bubble is still up jumps to full opacity, so it does not blink.
    if (state != hidden)
    {
        setAlpha (1.0f);
        state = shown;
    }
    else
    {
        setAlpha (0.0f);
        state = fadingIn;
    }
    stateStartMs = orv::platform::nowMs();
    repaint();
}

void rackKnobValueOverlay::knobReleased (const juce::MouseEvent& e)
{
    if (e.eventComponent != knob.getComponent() || ! isVisible())
        return;
    state = holding;
    stateStartMs = orv::platform::nowMs();
}

void rackKnobValueOverlay::knobValueChanged()
{
    // The previous callback may delete this bubble (a page rebuilding itself): keep it alive
    // only through the safe pointer.
    juce::Component::SafePointer<rackKnobValueOverlay> self (this);
    if (previousOnValueChange)
        previousOnValueChange();
    if (self == nullptr || ! isVisible())
        return;
    text = currentText();
    repaint();
}

void rackKnobValueOverlay::tick (juce::uint32 nowMs)
{
    // Unsigned subtraction survives a wrap of the millisecond clock: start 4294967290 and now 4
    // give 10.
    const auto elapsed = (int32_t) (nowMs - stateStartMs);
    switch (state)
    {
        case fadingIn:
        {
            // A fade time below 1 ms finishes at once and avoids dividing by zero; 50 ms into a
            // 200 ms fade gives 0.25.
            const float a = fadeInMs < 1 ? 1.0f : juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) fadeInMs);
            setAlpha (a);
            if (a >= 0.999f)
            {
                setAlpha (1.0f);
                state = shown;
            }
            break;
        }
        case holding:
            if (elapsed >= holdMs)
            {
                state = fadingOut;
                stateStartMs = nowMs;
            }
            break;
        case fadingOut:
        {
            const float a = fadeOutMs < 1 ? 0.0f : juce::jlimit (0.0f, 1.0f, 1.0f - (float) elapsed / (float) fadeOutMs);
            setAlpha (a);
            if (a <= 0.001f)
            {
                setAlpha (0.0f);
                setVisible (false);
                state = hidden;
            }
            break;
        }
        default:
            break;
    }
}

void rackKnobValueOverlay::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colours::black.withAlpha (bubbleAlpha));
    // Clamped because a bubble 6 pixels wide would give 6 - 8 = -2.
    g.fillEllipse ((float) inset, (float) inset, (float) std::max (0, w - 2 * inset), (float) std::max (0, h - 2 * inset));
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawFittedText (text, inset, inset, w - 2 * inset, h - 2 * inset, juce::Justification::centred, 1, 0.0f);
}
