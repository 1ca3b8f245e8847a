// SFXView: the rack page. A delay, a reverb and a chorus drawn from art, with 14 image knobs
// (each with a value bubble) and 7 lamp switches. The delay time knob serves the time or,
// while "delayRackSync" is on, the tempo division, and is bound by hand; the delay's
// mono/stereo switch is locked off while the processor runs mono in and mono out.
// Message thread only.
#pragma once

#include "Processor/PluginProcessor.h"
#include "UI/ParameterAttachments.h"
#include "UI/SharedWidgets.h"
#include "UI/TabView.h"
#include "UI/Pages/PageCommon.h"
#include "UI/ValueBubble.h"

#include <array>
#include <memory>

class SFXView : public TabView
{
public:
    class HiddenToggleSwitch;
    class ImageToggleButton;
    class ImageStateButton;
    class ImageKnobLookAndFeel;

    explicit SFXView (OrvVixAmpAudioProcessor& processor);
    ~SFXView() override;

    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

    // Binds the delay time knob to the parameter "delayRackSync" selects (not while held).
    void refreshDelayTimeKnob();
    // The mono-bus rule of the delay's mono/stereo switch.
    void refreshStereoModeButton();
    void refreshStereoModeAndLayout();
    void repaintPrePostButton();
    void tickValueOverlays (juce::uint32 nowMs);

    // The fourteen knobs in bubble order (delay time, feedback, ... chorus mix).
    static constexpr int knobCount = 14;
    InteractiveSlider& getKnob (int index) noexcept { return *knobs[(size_t) index]; }
    rackKnobValueOverlay* getBubble (int index) const noexcept { return bubbles[(size_t) index].get(); }
    ImageToggleButton* getDelayPower() const noexcept { return delayPower.get(); }
    ImageToggleButton* getDelaySync() const noexcept { return delaySync.get(); }
    ImageToggleButton* getDelayModType() const noexcept { return delayModType.get(); }
    ImageToggleButton* getDelayStereo() const noexcept { return delayStereo.get(); }
    ImageToggleButton* getReverbPower() const noexcept { return reverbPower.get(); }
    ImageToggleButton* getChorusPower() const noexcept { return chorusPower.get(); }
    ImageStateButton* getChorusPosition() const noexcept { return chorusPosition.get(); }

private:
    enum class TimeBinding { none, time, division };

    void setupKnob (InteractiveSlider& knob, ImageKnobLookAndFeel& look, bool whiteTextBox);
    void bindDelayTimeKnob();
    void writeDelayTime();
    juce::RangedAudioParameter* boundTimeParameter() const noexcept;
    int defaultDivisionIndex() const;
    void createBubbles();

    OrvVixAmpAudioProcessor& processor;
    juce::Image reverbPowerLamp, delayPowerLamp, chorusPowerLamp, delayStereoLamp, delaySyncLamp,
        delayModTypeLamp, chorusPositionOnLamp, chorusPositionOffLamp, delayKnobImage, reverbKnobImage,
        chorusKnobImage;
    std::unique_ptr<ImageKnobLookAndFeel> delayKnobLook, reverbKnobLook, chorusKnobLook;

    InteractiveSlider delayTime, delayFeedback, delayModDepth, delayMix, delayLevel;
    std::unique_ptr<ImageToggleButton> delayStereo, delayPower, delaySync, delayModType;
    std::array<std::unique_ptr<rackKnobValueOverlay>, knobCount> bubbles;
    std::unique_ptr<SliderAttachment> delayFeedbackAttachment, delayModDepthAttachment, delayMixAttachment,
        delayLevelAttachment;

    InteractiveSlider reverbPredelay, reverbDecay, reverbLpf, reverbMix, reverbTail;
    ReverbHpfSlider reverbHpf;
    std::unique_ptr<ImageToggleButton> reverbPower;
    std::unique_ptr<SliderAttachment> reverbPredelayAttachment, reverbDecayAttachment, reverbHpfAttachment,
        reverbLpfAttachment, reverbMixAttachment, reverbTailAttachment;

    InteractiveSlider chorusRate, chorusDepth, chorusMix;
    std::unique_ptr<ImageStateButton> chorusPosition;
    std::unique_ptr<ImageToggleButton> chorusPower;
    std::unique_ptr<SliderAttachment> chorusRateAttachment, chorusDepthAttachment, chorusMixAttachment;

    // The delay time knob's hand binding: the two parameters, looked up once, and which one
    // the last refresh bound (a drag keeps it, so its gesture begins and ends on one).
    juce::AudioParameterFloat* timeParameter = nullptr;
    juce::AudioParameterChoice* divisionParameter = nullptr;
    TimeBinding binding = TimeBinding::none;

    const std::array<InteractiveSlider*, knobCount> knobs { &delayTime,      &delayFeedback, &delayModDepth,
                                                            &delayMix,       &delayLevel,    &reverbPredelay,
                                                            &reverbDecay,    &reverbHpf,     &reverbLpf,
                                                            &reverbMix,      &reverbTail,    &chorusRate,
                                                            &chorusDepth,    &chorusMix };

    JUCE_DECLARE_NON_COPYABLE (SFXView)
};

// A switch over the art: a hidden toggle, never shown, holds the state and is bound to the
// parameter; what the switch draws comes from the toggle.
class SFXView::HiddenToggleSwitch : public juce::Component, public juce::Button::Listener
{
public:
    HiddenToggleSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~HiddenToggleSwitch() override;

    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override { repaint(); }

    juce::ToggleButton toggle;
    std::unique_ptr<ButtonAttachment> attachment;
};

// A lamp: lit (drawn) while the toggle is on, or while it is off when inverted. A press on
// the lamp clicks the toggle, and its attachment writes the parameter as one gesture.
class SFXView::ImageToggleButton : public HiddenToggleSwitch
{
public:
    ImageToggleButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                       const juce::Image& lamp);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    juce::Image lamp;
    bool inverted = false;
};

// One of two images by the toggle's state (the chorus position: off "Pre", on "Post").
class SFXView::ImageStateButton : public HiddenToggleSwitch
{
public:
    ImageStateButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                      const juce::Image& offImage, const juce::Image& onImage);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    juce::Image offImage, onImage;
};

// A rack knob image rotated to the knob's angle.
class SFXView::ImageKnobLookAndFeel : public orvLAB::ui::pages::RotatingImageKnobLook
{
public:
    explicit ImageKnobLookAndFeel (const juce::Image& knobImage)
        : RotatingImageKnobLook (knobImage, Position::passedIn, Fit::wholeArea)
    {
    }
};

std::unique_ptr<SFXView::ImageToggleButton> makeImageToggleButton (juce::AudioProcessorValueTreeState& state,
                                                                   const juce::String& parameterID,
                                                                   const juce::Image& lamp);
