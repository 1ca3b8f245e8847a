// The top bar: INPUT, GATE and OUTPUT with their captions and value read-outs, the TUNER,
// mono/stereo and info buttons, and the info card's opening and closing.
#include "UI/PluginEditor.h"

#include "UI/ButtonLooks.h"
#include "UI/EditorLooks.h"
#include "UI/Fonts.h"
#include "UI/HoverAnimation.h"
#include "UI/InfoCard.h"
#include "UI/Pages/PageLayout.h"

namespace
{
namespace lay = orvLAB::ui::layout;
constexpr float captionFontHeight = 18.0f;
constexpr double hintHoldSeconds = 2.5, hintFadeSeconds = 0.25;

// The dark key of the TUNER and mono/stereo buttons.
void styleSelectorButton (juce::TextButton& b)
{
    // The button keeps a bare pointer to this shared look and does not own it. Equal on and off
    // colours keep the text white when the button toggles.
    b.setLookAndFeel (&orvLAB::ui::getPresetSelectorButtonLookAndFeel());
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace

// Readies one master knob and its caption. masterKnobLookAndFeel has to exist by now and outlive
// the knob, which stores the pointer without owning it.
void OrvVixAmpAudioProcessorEditor::setupInteractiveSlider (InteractiveSlider& knob, juce::Label& caption, const juce::String& text)
{
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // No text box: the value is shown through the caption by the hints from setupHoverHints.
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setLookAndFeel (masterKnobLookAndFeel.get());
    // Registers the knob with the fade whose alpha drawRotarySlider reads for the body colour.
    registerHoverFade (knob, false);
    // Minus to plus three quarters of a turn around twelve o'clock, written as 5/4 pi .. 11/4 pi
    // because JUCE 7 asserts on negative angles.
    knob.setRotaryParameters (lay::delayTimeStartAngle, lay::delayTimeEndAngle, true);

    addAndMakeVisible (caption);
    caption.setJustificationType (juce::Justification::centred);
    caption.setText (text, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, juce::Colours::white);
    caption.setFont (getMontserratMediumFont (captionFontHeight));
}

void OrvVixAmpAudioProcessorEditor::setupHoverHints()
{
    auto& state = processor.getValueTreeState();
    // The parameter is looked up once and its pointer captured, while the text is fetched at each
    // call and so follows the value. An unknown id gives an empty text. The state reference is
    // used during this setup alone and not by the stored callback.
    auto makeHint = [&state] (InteractiveSlider& knob, juce::Label& caption, const juce::String& title, const char* id)
    {
        auto* parameter = state.getParameter (id);
        return attachHoverHint (
            knob, caption, [parameter] { return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String(); },
            true, title, hintHoldSeconds, hintFadeSeconds);
    };
    // The editor's timer steps these three hints; it skips one that is null.
    inputHint = makeHint (inputKnob, inputCaption, "INPUT", "inputGain");
    gateHint = makeHint (gateKnob, gateCaption, "GATE", "gateThreshold");
    outputHint = makeHint (outputKnob, outputCaption, "OUTPUT", "outputGain");
}

// Hooks already on the knob are kept and run first. Call this once for each knob and after its
// other hooks are set: a later plain assignment to onDragStart or onDragEnd would drop the glow
// handling.
void OrvVixAmpAudioProcessorEditor::wrapKnobDragHooks (InteractiveSlider& knob)
{
    // The glow stays lit for the whole drag, even when the pointer leaves the knob.
    auto previousStart = std::move (knob.onDragStart);
    knob.onDragStart = [&knob, previousStart]
    {
        if (previousStart)
            previousStart();
        setHoverFadeTarget (knob, true);
    };
    auto previousEnd = std::move (knob.onDragEnd);
    knob.onDragEnd = [&knob, previousEnd]
    {
        if (previousEnd)
            previousEnd();
        // The drag no longer holds the glow, so it stays if the pointer is still on the knob and
        // fades out if the drag ended elsewhere.
        setHoverFadeTarget (knob, knob.isMouseOverOrDragging (true));
    };
}

void OrvVixAmpAudioProcessorEditor::setupTopBarButtons()
{
    tunerButton.setButtonText ({});
    styleSelectorButton (tunerButton);
    // A click flips the button by itself; openTuner and closeTuner then set the state explicitly,
    // so it also matches when the tuner is closed by other means.
    tunerButton.setClickingTogglesState (true);
    tunerButton.onClick = [this] { toggleTuner(); };
    registerHoverFade (tunerButton, true);
    addAndMakeVisible (tunerButton);

    registerHoverFade (infoButton, false);
    addAndMakeVisible (infoButton);
    // Not a toggle: whether the card is open is told by the infoCard pointer alone.
    infoButton.setClickingTogglesState (false);
    // A hit area only: the editor draws the logo over it.
    infoButton.setLookAndFeel (&orvLAB::ui::getNoDrawLookAndFeel());
    // A click here leaves the keyboard focus where it was, so the editor's shortcuts go on
    // working.
    infoButton.setWantsKeyboardFocus (false);
    infoButton.onClick = [this] { toggleInfoCard(); };
}

void OrvVixAmpAudioProcessorEditor::setupMonoStereoButton()
{
    registerHoverFade (monoStereoButton, true);
    addAndMakeVisible (monoStereoButton);
    monoStereoButton.setClickingTogglesState (true);
    styleSelectorButton (monoStereoButton);
    monoStereoButton.getProperties().set (orvLAB::ui::lookProperties::suppressToggleOverlay, true);
    refreshMonoStereoButton();
    tagControlForAaxAutomation (monoStereoButton, processor.getValueTreeState(), "monoStereoMode");
    monoStereoButton.onClick = [this]
    {
        // JUCE has already flipped the toggle when onClick runs, so this is the new state.
        const bool on = monoStereoButton.getToggleState();
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
                processor.getValueTreeState().getParameter ("monoStereoMode")))
        {
            // The host expects 0 to 1, not a choice number. With two choices index 1 becomes 1.0;
            // with three it would be 0.5, which is why the range does the conversion.
            const auto& range = choice->getNormalisableRange();
            choice->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (on ? 1.0f : 0.0f)));
        }
        monoStereoButton.setButtonText (on ? "S" : "M");
    };
}

// Shows the parameter on the button without writing to it. Stereo needs two channels both in and
// out: on a mono input the button is disabled and reads "M" even if the parameter is 1, and the
// stored choice shows again once the layout allows it. Runs at setup and from the timer when the
// channel counts change.
void OrvVixAmpAudioProcessorEditor::refreshMonoStereoButton()
{
    const bool enabled = processor.getTotalNumInputChannels() >= 2 && processor.getTotalNumOutputChannels() >= 2;
    const auto* mode = processor.getValueTreeState().getRawParameterValue ("monoStereoMode");
    const bool on = enabled && mode != nullptr && (int) mode->load() == 1;
    monoStereoButton.setEnabled (enabled);
    monoStereoButton.setToggleState (on, juce::dontSendNotification);
    monoStereoButton.setButtonText (on ? "S" : "M");
}

void OrvVixAmpAudioProcessorEditor::toggleInfoCard()
{
    // Closing the tuner first keeps the two panels exclusive; infoCard is null in that case, so
    // toggleTuner does not call back here.
    if (tunerOverlay != nullptr)
        toggleTuner();
    if (infoCard != nullptr)
    {
        // Each component leaves the editor before it is destroyed, and the catcher goes with the
        // card, or it would go on covering the pages.
        if (infoCardClickCatcher != nullptr)
            removeChildComponent (infoCardClickCatcher.get());
        infoCardClickCatcher.reset();
        removeChildComponent (infoCard.get());
        infoCard.reset();
        raiseOverlays();
        repaint (tunerButton.getBounds());
        return;
    }
    // The catcher goes in ahead of the card and covers the whole editor, so the card lies above it
    // and the catcher's callback closes the card.
    infoCardClickCatcher = std::make_unique<OverlayClickCatcher> ([this] { toggleInfoCard(); });
    addAndMakeVisible (infoCardClickCatcher.get());
    infoCardClickCatcher->setBounds (getLocalBounds());
    infoCard = std::make_unique<InfoCard> (processor);
    addAndMakeVisible (infoCard.get());
    // The card has been given no bounds so far; the editor's layout pass places it.
    resized();
    raiseOverlays();
    repaint (tunerButton.getBounds());
}
