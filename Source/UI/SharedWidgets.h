// Controls shared by the editor's top bar and the pages:
// - InteractiveSlider: every knob and slider; a fine drag speed while Shift is held, and a
//   reset hook plus a re-send of the value after a double-click or an Alt-click;
// - ReverbHpfSlider: its lower half of travel covers 20 to 500 Hz linearly;
// - OnOffButton: a cab slot's power key, showing "ON" or "OFF" from its parameter.
// Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class InteractiveSlider : public juce::Slider
{
public:
    InteractiveSlider() = default;
    ~InteractiveSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    // Makes the slider's listeners (a parameter attachment among them) hear its current value
    // again, in one notification, even though it does not change.
    void resendCurrentValue();

    // Runs after a double-click or an Alt-click on an enabled slider.
    std::function<void()> onReset;
    // Mouse travel in pixels for the whole range, normally and with Shift held.
    int normalDragDistance = 500;
    int fineDragDistance = 4000;

private:
    void applyDragSpeed (const juce::ModifierKeys& mods);

    bool altHeldOnPress = false;
};

class ReverbHpfSlider : public InteractiveSlider
{
public:
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    static constexpr double lowestHz = 20.0;
    static constexpr double midHz = 500.0; // at half travel
};

// The dark rounded key of the cab slots' power and phase switches: idle colour blended to the
// hover colour by the key's hover fade, brighter while held, the text centred in Montserrat
// Medium 18. OnOffButton draws "ON"/"OFF" with it, the cab page's phase switch "PH".
void paintPowerKey (juce::Graphics& g, juce::Button& key, bool highlighted, bool down, const juce::String& text,
                    juce::Colour textColour);
// The red of a key that is off ("OFF") or flipped ("PH").
inline const juce::Colour powerKeyOffText { 0xFFD90429 };

class OnOffButton : public juce::TextButton
{
public:
    OnOffButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String parameterID;
};
