// The tuner overlay: a 608 x 400 panel over the editor that polls the latest reading every
// 16 ms and shows its note and cents, with MUTE (on when the panel opens) and a close
// button. It knows nothing of the processor: the editor wires its hooks. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OrvVixAmpAudioProcessor;

class TunerComponent : public juce::Component, private juce::Timer, private juce::Button::Listener
{
public:
    struct Reading
    {
        float frequency = 0.0f;
        float cents = 0.0f;
        juce::String name;
        float confidence = 0.0f;
        float level = 0.0f;
        bool valid = false;
        int32_t note = 0;
        double timeSeconds = 0.0;
    };

    static constexpr int panelWidth = 608;
    static constexpr int panelHeight = 400;

    TunerComponent (std::function<Reading()> getReading, std::function<void()> onClose);
    ~TunerComponent() override;

    void setFastModeAccess (std::function<bool()> getFastMode, std::function<void (bool)> setFastMode);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (bool)> onMuteChanged;
    std::function<Reading()> getReading;
    std::function<void()> onClose;
    std::function<float()> getReference;
    std::function<void (float)> onReferenceChanged;

    juce::TextButton& getMuteButton() noexcept { return muteButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    const Reading& getCurrentReading() const noexcept { return reading; }

    // One poll of the reading, as the timer does it (tests call it directly).
    void timerCallback() override;

private:
    void buttonClicked (juce::Button* button) override;
    void refreshTitle();

    Reading reading;
    juce::Label titleLabel, noteLabel, frequencyLabel, centsLabel;
    juce::TextButton closeButton { "x" }, muteButton { "MUTE" };
    std::function<bool()> getFastMode;
    std::function<void (bool)> setFastMode;
    bool fastMode = false;

    JUCE_DECLARE_NON_COPYABLE (TunerComponent)
};

// The body of the editor's reading hook: a copy of the processor's latest record taken under
// its reading lock, with the note's name and octave ("A4" for MIDI 69).
TunerComponent::Reading readTunerReading (const OrvVixAmpAudioProcessor& processor);
