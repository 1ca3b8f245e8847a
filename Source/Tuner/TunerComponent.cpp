#include "Tuner/TunerComponent.h"

#include "Processor/PluginProcessor.h"
#include "UI/Fonts.h"

namespace
{
const juce::Colour panelTop (0xfc141416), panelBottom (0xfc070708), panelBorder (0x33ffffff);
const juce::Colour inTuneColour (0xff00e676), offColour (0xffff4040), accent (0xffd368ac);
constexpr float panelCornerRadius = 18.0f;
constexpr float inTuneCents = 3.0f;

juce::String noteName (int midiNote)
{
    static const char* const names[] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const int n = juce::jlimit (0, 127, midiNote);
    return juce::String (names[n % 12]) + juce::String (n / 12 - 1);
}

void styleLabel (juce::Label& label, float height)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setFont (getMontserratMediumFont (height));
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

TunerComponent::Reading readTunerReading (const OrvVixAmpAudioProcessor& processor)
{
    const auto record = processor.readTunerRecord();
    TunerComponent::Reading r;
    r.frequency = record.frequency;
    r.cents = record.cents;
    r.name = noteName (record.note);
    r.confidence = record.confidence;
    r.level = record.level;
    r.valid = record.valid;
    r.note = record.note;
    r.timeSeconds = record.timeSeconds;
    return r;
}

TunerComponent::TunerComponent (std::function<Reading()> readingFunction, std::function<void()> closeFunction)
    : getReading (std::move (readingFunction)), onClose (std::move (closeFunction))
{
    setOpaque (false);
    titleLabel.setText ("TUNER", juce::dontSendNotification);
    styleLabel (titleLabel, 20.0f);
    styleLabel (noteLabel, 96.0f);
    noteLabel.setFont (getMontserratBoldFont (96.0f));
    styleLabel (frequencyLabel, 18.0f);
    styleLabel (centsLabel, 20.0f);
    for (auto* l : { &titleLabel, &noteLabel, &frequencyLabel, &centsLabel })
        addAndMakeVisible (*l);

    muteButton.setClickingTogglesState (true);
    muteButton.setToggleState (true, juce::dontSendNotification);
    muteButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2d2d2d));
    muteButton.setColour (juce::TextButton::buttonOnColourId, accent);
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2d2d2d));
    for (auto* b : { &muteButton, &closeButton })
    {
        b->setWantsKeyboardFocus (false);
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    setSize (panelWidth, panelHeight);
    refreshTitle();
    startTimer (16);
}

TunerComponent::~TunerComponent()
{
    stopTimer();
    muteButton.removeListener (this);
    closeButton.removeListener (this);
}

void TunerComponent::setFastModeAccess (std::function<bool()> getter, std::function<void (bool)> setter)
{
    getFastMode = std::move (getter);
    setFastMode = std::move (setter);
    if (getFastMode)
        fastMode = getFastMode();
    refreshTitle();
}

void TunerComponent::refreshTitle()
{
    titleLabel.setColour (juce::Label::textColourId, fastMode ? accent : juce::Colours::white);
}

void TunerComponent::timerCallback()
{
    if (getReading)
        reading = getReading();
    if (reading.valid)
    {
        const float cents = juce::jlimit (-50.0f, 50.0f, reading.cents);
        const bool inTune = std::abs (cents) <= inTuneCents;
        noteLabel.setText (reading.name.retainCharacters ("ABCDEFGb"), juce::dontSendNotification);
        noteLabel.setColour (juce::Label::textColourId, inTune ? inTuneColour : juce::Colours::white);
        centsLabel.setText ((cents > 0.0f ? "+" : "") + juce::String (cents, 1) + " cents", juce::dontSendNotification);
        centsLabel.setColour (juce::Label::textColourId, inTune ? inTuneColour : offColour);
        frequencyLabel.setText (juce::String (reading.frequency, 1) + " Hz", juce::dontSendNotification);
    }
    else
    {
        noteLabel.setText ("-", juce::dontSendNotification);
        noteLabel.setColour (juce::Label::textColourId, juce::Colours::grey);
        centsLabel.setText ({}, juce::dontSendNotification);
        frequencyLabel.setText ({}, juce::dontSendNotification);
    }
}

void TunerComponent::buttonClicked (juce::Button* button)
{
    if (button == &muteButton && onMuteChanged)
        onMuteChanged (muteButton.getToggleState());
    else if (button == &closeButton && onClose)
        onClose();
}

void TunerComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, bounds.getHeight(), false));
    g.fillRoundedRectangle (bounds, panelCornerRadius);
    g.setColour (panelBorder);
    g.drawRoundedRectangle (bounds.reduced (0.5f), panelCornerRadius, 1.0f);
}

void TunerComponent::resized()
{
    titleLabel.setBounds (24, 16, 160, 32);
    muteButton.setBounds (getWidth() - 176, 16, 96, 32);
    closeButton.setBounds (getWidth() - 64, 16, 40, 32);
    noteLabel.setBounds (0, 96, getWidth(), 120);
    frequencyLabel.setBounds (0, 224, getWidth(), 28);
    centsLabel.setBounds (0, 288, getWidth(), 32);
}
