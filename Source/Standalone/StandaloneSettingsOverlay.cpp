/*
 * Shows the audio settings card and the dimming layer around it. The panel sizes itself from its
 * device selector: when the selector changes height, childBoundsChanged resizes the panel, and
 * resized lays out the children again. The mute state is one value shared with the holder, so a
 * change made on either side reaches both. The panel's button, Escape and a click on the dimmed
 * layer all close through the host's dismiss, which calls onDismiss.
 */
#include "Standalone/StandaloneSettingsOverlay.h"

#include "Standalone/StandaloneLooks.h"
#include "Standalone/StandalonePluginHolder.h"
#include "UI/CardStyle.h"

#include <cmath>

namespace juce::orvvix_standalone
{
namespace
{
const juce::Colour titleColour (0xFFF2F0E9), dividerColour (0xFF2A2A2A);
constexpr juce::uint8 dividerAlpha = 217, dimAlpha = 128;
constexpr int margin = 16, titleY = 8, headerHeight = 32, footerHeight = 48;
constexpr int buttonGap = 8, buttonHeight = 32, sideButtonWidth = 110, resetButtonWidth = 132;
constexpr int fallbackWidth = 580, fallbackHeight = 544;

void styleTitle (juce::Label& label, const juce::String& text, const juce::Font& font)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, titleColour);
    label.setJustificationType (juce::Justification::centredLeft);
}
} // namespace

// shouldMuteInput is a juce::Value made from the holder's, so both refer to the same source. The
// holder must outlive the panel, which keeps a reference to it.
StandaloneSettingsComponent::StandaloneSettingsComponent (OrvStandalonePluginHolder& h, juce::AudioDeviceManager& dm,
                                                          int maxInputChannels, int maxOutputChannels)
    : holder (h),
      shouldMuteInput (h.shouldMuteInput),
      deviceSelector (dm, maxInputChannels, maxOutputChannels, &settingsLookAndFeel, h.settings.get())
{
    setOpaque (false);
    setLookAndFeel (&settingsLookAndFeel);

    addAndMakeVisible (titleLabel);
    styleTitle (titleLabel, "orvLAB  |", getMontserratBoldFont (16.0f));
    addAndMakeVisible (headerLabel);
    styleTitle (headerLabel, "Audio Settings", getMontserratMediumFont (16.0f));
    addAndMakeVisible (deviceSelector);

    addButton (closeButton, "CLOSE", [this] { if (onClose) onClose(); });
    addButton (resetAudioButton, "RESET AUDIO", [this] { deviceSelector.resetAudio(); });

    shouldMuteInput.addListener (this);
    if (holder.processorHasPotentialFeedbackLoop)
    {
        muteButton.getProperties().set ("dangerWhenOn", true);
        // The button never toggles itself: it shows the shared value, which the banner sets too.
        addButton (muteButton, {}, [this] { shouldMuteInput = ! (bool) shouldMuteInput.getValue(); });
        refreshMuteButton();
    }

    // The first size gives the selector its width through resized; only then can its height be
    // used for the final size.
    setSize (panelWidth, minimumHeight);
    const auto size = sizeFor (deviceSelector.getHeight());
    setSize (size.x, size.y);
}

StandaloneSettingsComponent::~StandaloneSettingsComponent()
{
    shouldMuteInput.removeListener (this);
    // The look-and-feel is a member and is destroyed before this panel's Component base, so the
    // panel and its children let go of it here.
    for (auto* c : std::initializer_list<juce::Component*> { this, &deviceSelector, &muteButton, &resetAudioButton, &closeButton })
        c->setLookAndFeel (nullptr);
}

// A selector 600 high gives 600 + 112 = 712; one of 300 gives the minimum of 608 instead of 412.
juce::Point<int> StandaloneSettingsComponent::sizeFor (int selectorHeight)
{
    return { panelWidth, juce::jmax (minimumHeight, selectorHeight + chromeHeight) };
}

void StandaloneSettingsComponent::addButton (juce::TextButton& button, const juce::String& text, std::function<void()> onClick)
{
    addAndMakeVisible (button);
    button.setLookAndFeel (&settingsLookAndFeel);
    button.setButtonText (text);
    installStandaloneHoverAnimator (button);
    button.onClick = std::move (onClick);
}

void StandaloneSettingsComponent::refreshMuteButton()
{
    const bool muted = (bool) shouldMuteInput.getValue();
    muteButton.setToggleState (muted, juce::dontSendNotification);
    muteButton.setButtonText (muted ? "MUTED" : "LIVE");
    muteButton.repaint();
}

void StandaloneSettingsComponent::paint (juce::Graphics& g)
{
    paintCardWithShadow (g, getLocalBounds().toFloat(), makeCardStyle());
    g.setColour (dividerColour.withAlpha (dividerAlpha));
    g.fillRect (margin, juce::jmin (getHeight(), margin + headerHeight), getWidth() - 2 * margin, 1);
}

// Header, footer and selector take their heights in turn from what is left, so a short panel
// squeezes the selector first and no height goes negative. At 644 x 608 the selector gets 576 - 32
// - 48 = 496.
void StandaloneSettingsComponent::resized()
{
    const int iw = juce::jmax (getWidth() - 2 * margin, 0), ih = juce::jmax (getHeight() - 2 * margin, 0);
    const int hh = juce::jmin (ih, headerHeight), rh = ih - hh, fh = juce::jmin (rh, footerHeight);
    const int fy = margin + hh + rh - fh;

    const int tw = juce::jmin (iw, (int) std::ceil (titleLabel.getFont().getStringWidthFloat (titleLabel.getText())));
    titleLabel.setBounds (margin, titleY, tw, hh);
    headerLabel.setBounds (margin + tw, titleY, iw - tw, hh);

    const int buttonY = fy + buttonGap;
    // At full width 612 - 94 = 518, which puts the right edge at 628, one margin from the panel's
    // edge.
    closeButton.setBounds (iw - 94, buttonY, sideButtonWidth, buttonHeight);
    const bool hasMute = muteButton.getParentComponent() == this;
    if (hasMute)
        muteButton.setBounds (margin, buttonY, sideButtonWidth, buttonHeight);
    const int left = hasMute ? muteButton.getRight() : margin;
    const int gap = closeButton.getX() - left - resetButtonWidth;
    // Centred in the space beside CLOSE: with the mute button at 126 + 260 / 2 = 256, without it
    // at 16 + 370 / 2 = 201. A negative gap counts as zero.
    resetAudioButton.setBounds (left + juce::jmax (gap, 0) / 2, buttonY, resetButtonWidth, buttonHeight);

    deviceSelector.setBounds (margin, margin + hh, iw, rh - fh);
}

// The round trip ends by itself: for a selector of 600 the panel becomes 712, and resized gives
// the selector 600 again, so nothing further changes.
void StandaloneSettingsComponent::childBoundsChanged (juce::Component* child)
{
    if (child != &deviceSelector)
        return;
    const auto size = sizeFor (deviceSelector.getHeight());
    setSize (size.x, size.y);
}

//==============================================================================
StandaloneSettingsHost::StandaloneSettingsHost (std::unique_ptr<StandaloneSettingsComponent> p, std::function<void()> dismissAction)
    : panel (std::move (p)), onDismiss (std::move (dismissAction))
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (*panel);
    panel->onClose = [this] { dismiss(); };
}

StandaloneSettingsHost::~StandaloneSettingsHost()
{
    // Cleared first so that nothing can call it while the panel is being deleted.
    onDismiss = nullptr;
    panel = nullptr;
}

void StandaloneSettingsHost::dismiss()
{
    if (onDismiss)
        onDismiss();
}

void StandaloneSettingsHost::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (dimAlpha));
}

// Centres the panel at the size it chose; in 900 x 700 a 644 x 608 panel lands at 128, 46. The
// fallback serves only while the panel has no size.
void StandaloneSettingsHost::resized()
{
    const int w = panel->getWidth() > 0 ? panel->getWidth() : fallbackWidth;
    const int h = panel->getHeight() > 0 ? panel->getHeight() : fallbackHeight;
    panel->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
}

bool StandaloneSettingsHost::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    dismiss(); // whatever the modifiers
    return true;
}

// JUCE sends the release to the component that was pressed, so a press on the card does not arrive
// here, wherever it is released.
void StandaloneSettingsHost::mouseUp (const juce::MouseEvent& e)
{
    // A press beside the card that is released over it keeps the overlay open.
    if (! panel->getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        dismiss();
}
} // namespace juce::orvvix_standalone
