// A knob's value bubble: a dark translucent ellipse over the knob with its value, shown the
// moment the knob is pressed, following its value while shown, held after the release and then
// faded out. It has no timer: its owner steps it from the editor's 16 ms tick. It listens to
// the knob's mouse presses and takes over the knob's onValueChange (chained to the previous
// one) and gives both back when it goes; knob and bubble may be destroyed in either order.
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class rackKnobValueOverlay : public juce::Component
{
public:
    enum State
    {
        hidden = 0,
        fadingIn = 1,
        shown = 2,
        holding = 3,
        fadingOut = 4
    };

    rackKnobValueOverlay (juce::Slider& knob, std::function<juce::String()> textFunction, int holdMs, int fadeInMs,
                          int fadeOutMs);
    ~rackKnobValueOverlay() override;

    // Advances the fade timeline to clock time nowMs (orv::platform::nowMs).
    void tick (juce::uint32 nowMs);

    void paint (juce::Graphics& g) override;

    int getState() const noexcept { return state; }
    const juce::String& getText() const noexcept { return text; }

    // What the knob's mouse listener hands on: a press or release whose event component is the
    // knob (others are ignored).
    void knobPressed (const juce::MouseEvent& e);
    void knobReleased (const juce::MouseEvent& e);

    juce::Font font;

private:
    class KnobListener : public juce::MouseListener
    {
    public:
        explicit KnobListener (rackKnobValueOverlay& owner) : bubble (&owner) {}
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        juce::Component::SafePointer<rackKnobValueOverlay> bubble;
    };

    void knobValueChanged();
    juce::String currentText() const;

    juce::Component::SafePointer<juce::Slider> knob;
    std::function<juce::String()> textFunction;
    juce::String text;
    std::function<void()> previousOnValueChange;
    int state = hidden;
    juce::uint32 stateStartMs = 0;
    int holdMs, fadeInMs, fadeOutMs;
    KnobListener knobListener;
};
