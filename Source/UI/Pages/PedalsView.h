// PedalsView: the pedals page. SNAPPER, ELEGANTE and MORSO drawn from art: nine image knobs,
// three invisible footswitches with their LEDs and pressed images, and MORSO's mode switch.
// The page draws no text. Message thread only.
#pragma once

#include "Processor/PluginProcessor.h"
#include "UI/AaxAutomation.h"
#include "UI/ParameterAttachments.h"
#include "UI/SharedWidgets.h"
#include "UI/TabView.h"
#include "UI/Pages/PageCommon.h"

#include <memory>

class PedalsView : public TabView
{
public:
    class ImageKnobLookAndFeel;
    class LedImage;
    class InvisibleSwitch;

    explicit PedalsView (OrvVixAmpAudioProcessor& processor);
    ~PedalsView() override;

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void setupKnob (juce::Slider& knob, juce::LookAndFeel& look);
    static std::unique_ptr<LedImage> makeLedImage (juce::Button& footswitch, const juce::Image& image);

    // ---- Read access for tests ----
    juce::ToggleButton& getFootswitch (int pedal) noexcept;
    LedImage* getLed (int pedal) const noexcept;
    InvisibleSwitch* getMorsoTypeSwitch() const noexcept { return morsoTypeSwitch.get(); }
    // The nine knobs: SNAPPER sensitivity, output, snap; ELEGANTE drive, tone, level, bite;
    // MORSO drive, level.
    static constexpr int knobCount = 9;
    InteractiveSlider& getKnob (int i) noexcept;

private:
    void setupFootswitch (juce::ToggleButton& footswitch, std::unique_ptr<LedImage>& led, const juce::Image& ledImage);
    void clearFootswitchColours (juce::ToggleButton& footswitch);

    OrvVixAmpAudioProcessor& processor;
    juce::Image snapKnobImage, snapLedImage, eleganteKnobImage, eleganteLedImage, morsoKnobImage, morsoLedImage,
        snapPressedImage, elegantePressedImage, morsoSwitchImage, morsoPressedImage;
    std::unique_ptr<ImageKnobLookAndFeel> snapKnobLook, eleganteKnobLook, morsoKnobLook;

    InteractiveSlider snapSensitivityKnob, snapOutputKnob, snapSnapKnob;
    juce::ToggleButton snapOnSwitch;
    std::unique_ptr<LedImage> snapLed;
    std::unique_ptr<SliderAttachment> snapSensitivityAttachment, snapOutputAttachment, snapSnapAttachment;
    std::unique_ptr<ButtonAttachment> snapOnAttachment;

    InteractiveSlider eleganteDriveKnob, eleganteToneKnob, eleganteLevelKnob, eleganteBiteKnob;
    juce::ToggleButton eleganteOnSwitch;
    std::unique_ptr<LedImage> eleganteLed;
    std::unique_ptr<SliderAttachment> eleganteDriveAttachment, eleganteToneAttachment, eleganteLevelAttachment,
        eleganteBiteAttachment;
    std::unique_ptr<ButtonAttachment> eleganteOnAttachment;

    InteractiveSlider morsoDriveKnob, morsoLevelKnob;
    juce::ToggleButton morsoOnSwitch;
    std::unique_ptr<LedImage> morsoLed;
    std::unique_ptr<SliderAttachment> morsoDriveAttachment, morsoLevelAttachment;
    std::unique_ptr<ButtonAttachment> morsoOnAttachment;
    std::unique_ptr<InvisibleSwitch> morsoTypeSwitch;

    JUCE_DECLARE_NON_COPYABLE (PedalsView)
};

// A pedal knob image rotated to the knob's own position.
class PedalsView::ImageKnobLookAndFeel : public orvLAB::ui::pages::RotatingImageKnobLook
{
public:
    explicit ImageKnobLookAndFeel (const juce::Image& knobImage)
        : RotatingImageKnobLook (knobImage, Position::knobsOwn, Fit::wholeArea)
    {
    }
};

// A pedal's LED: lit while its footswitch is on; a click on it clicks the footswitch, and an
// AAX automation click on it reaches the footswitch's parameter.
class PedalsView::LedImage : public juce::Component,
                             public orvAaxAutomation::ParameterHitTest,
                             public juce::Button::Listener
{
public:
    LedImage (juce::Button& footswitch, const juce::Image& image);
    ~LedImage() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    int getParameterIndexAt (juce::Point<int> point) override;
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button* button) override;

private:
    juce::Image image;
    juce::Button* footswitch;
};

// MORSO's mode switch: any mouse button flips "morsoPedalType" in one gesture.
class PedalsView::InvisibleSwitch : public juce::Component
{
public:
    InvisibleSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
        : valueTreeState (state), parameterID (parameterID)
    {
    }
    void mouseDown (const juce::MouseEvent& event) override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String parameterID;
};
