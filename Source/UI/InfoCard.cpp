/*
 * Draws the small card with the version text, two link buttons and the shortcuts switch. Clicking
 * a link starts a flash on the button and hands the page address to a replaceable launcher
 * function. The switch keeps no state of its own: the setting is read from the processor's value
 * tree, written back inverted, then copied into a button property that the look and feel can draw
 * from. The constructor does the wiring, so later calls just paint and place the children.
 */
#include "UI/InfoCard.h"

#include "UI/ButtonLooks.h"
#include "UI/CardStyle.h"
#include "UI/FlashAnimation.h"
#include "UI/Fonts.h"
#include "UI/HoverAnimation.h"
#include "UI/Palette.h"
#include "UI/PluginEditor.h"

const char* const InfoCard::homePageUrl = "https://orvlab.example";
const char* const InfoCard::manualsPageUrl = "https://orvlab.example/manuals";

namespace
{
constexpr float versionFontHeight = 16.0f;
} // namespace

// The launcher is a function-local static returned by reference, so assigning to the result
// replaces it for every card in the process until it is assigned again.
std::function<void (const juce::String&)>& InfoCard::browserLauncher()
{
    static std::function<void (const juce::String&)> launch = [] (const juce::String& url)
    { juce::URL (url).launchInDefaultBrowser(); };
    return launch;
}

InfoCard::InfoCard (OrvVixAmpAudioProcessor& p) : processor (p)
{
    setOpaque (false);
    addAndMakeVisible (versionLabel);
    versionLabel.setFont (getMontserratBoldFont (versionFontHeight));
    versionLabel.setColour (juce::Label::textColourId, orvLAB::ui::palette::accent);
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setInterceptsMouseClicks (false, false);
    // A trailing asterisk marks that an embedded typeface is missing.
    versionLabel.setText (juce::String ("orvVIX") + " v" + "1.5.0" + (anyEmbeddedTypefaceMissing() ? "*" : ""),
                          juce::dontSendNotification);

    for (auto* button : { &manualButton, &websiteButton, &shortcutsButton })
    {
        addAndMakeVisible (button);
        button->setLookAndFeel (&orvLAB::ui::getInfoCardButtonLookAndFeel());
        registerHoverFade (*button, false);
    }
    manualButton.onClick = [this]
    {
        triggerFlashPulse (manualButton);
        browserLauncher() (manualsPageUrl);
    };
    websiteButton.onClick = [this]
    {
        triggerFlashPulse (websiteButton);
        browserLauncher() (homePageUrl);
    };
    auto& state = processor.getValueTreeState();
    shortcutsButton.onClick = [this, &state]
    {
        triggerFlashPulse (shortcutsButton);
        // Read afresh at the click, so a change made elsewhere since the last one is inverted
        // correctly.
        const bool newState = ! OrvVixAmpAudioProcessorEditor::getUiShortcutsEnabled (state);
        OrvVixAmpAudioProcessorEditor::setUiShortcutsEnabled (state, newState);
        showSwitchState (newState);
    };
    showSwitchState (OrvVixAmpAudioProcessorEditor::getUiShortcutsEnabled (state));
}

void InfoCard::showSwitchState (bool on)
{
    shortcutsButton.getProperties().set (orvLAB::ui::lookProperties::infoButtonOn, on);
    // Setting a property does not redraw a component, hence the explicit repaint.
    shortcutsButton.repaint();
}

InfoCard::~InfoCard()
{
    for (auto* button : { &manualButton, &websiteButton, &shortcutsButton })
        button->setLookAndFeel (nullptr);
}

void InfoCard::paint (juce::Graphics& g)
{
    auto style = makeCardStyle();
    style.shadow1OffsetY = 14.0f;
    style.shadow2OffsetY = 2.0f;
    style.cornerRadius = 16.0f;
    paintCardWithShadow (g, getLocalBounds().toFloat(), style);
}

void InfoCard::resized()
{
    // Rows are 40 pixels apart, 32 of button and 8 of gap; buttons and label share the centre line
    // x = 120 (56 + 64 and 16 + 104).
    manualButton.setBounds (56, 152, 128, 32);
    websiteButton.setBounds (56, 192, 128, 32);
    shortcutsButton.setBounds (56, 232, 128, 32);
    versionLabel.setBounds (16, 272, 208, 24);
    versionLabel.setVisible (true);
}
