#include "Presets/PresetController.h"

namespace orvLAB::presets
{
namespace
{
const juce::Colour barColour (0xff2d2d2d);
constexpr float barCornerRadius = 12.0f;

// What the bar shows of an id: the preset's own name, without its bank folder.
juce::String displayNameFor (const juce::String& presetId)
{
    const auto trimmed = presetId.trim();
    return trimmed.fromLastOccurrenceOf ("/", false, false);
}
} // namespace

Controller::Bar::Bar()
{
    display.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    display.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    display.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    display.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    display.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    display.setWantsKeyboardFocus (false);
    display.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (display);
}

void Controller::Bar::resized()
{
    // The name sits in the middle; the ends stay free for the bar's step buttons.
    display.setBounds (getLocalBounds().reduced (48, 4));
}

void Controller::Bar::paint (juce::Graphics& g)
{
    g.setColour (barColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), barCornerRadius);
}

Controller::Controller (Provider& p, juce::Component& h, juce::String fileExtension)
    : provider (p), host (h), extension (std::move (fileExtension)), bar (std::make_unique<Bar>())
{
    host.addAndMakeVisible (bar.get());
    rescanAndKeepSelection();
}

Controller::~Controller()
{
    if (bar != nullptr)
        host.removeChildComponent (bar.get());
}

void Controller::setCurrentPreset (const juce::String& presetId, bool isModified)
{
    currentPresetId = presetId.trim();
    modified = isModified;
    refreshDisplay();
}

void Controller::refreshDisplay()
{
    if (bar == nullptr)
        return;
    auto text = displayNameFor (currentPresetId);
    if (modified)
        text << " *";
    bar->display.setButtonText (text);
    bar->repaint();
}

void Controller::rescanAndKeepSelection()
{
    const auto file = provider.getFileForPreset (currentPresetId);
    if (file == juce::File() || ! file.existsAsFile())
        currentPresetId = "Factory/Default";
    modified = false;
    refreshDisplay();
}

bool Controller::loadPreset (const juce::String& presetId)
{
    const auto id = presetId.trim();
    if (provider.getFileForPreset (id) == juce::File())
        return false;
    if (callbacks.onBeforeLoad)
        callbacks.onBeforeLoad (id);
    if (! provider.loadPreset (id))
        return false;
    setCurrentPreset (id, false);
    if (callbacks.onAfterLoad)
        callbacks.onAfterLoad (id);
    return true;
}

std::unique_ptr<Controller> makePresetController (Provider& provider, juce::Component& hostEditor)
{
    return std::make_unique<Controller> (provider, hostEditor, ".orv");
}
} // namespace orvLAB::presets
