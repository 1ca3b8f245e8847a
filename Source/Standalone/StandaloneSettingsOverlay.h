// The "Audio Settings" overlay: a card with a title row, the device selector and the
// MUTED/LIVE, RESET AUDIO and CLOSE buttons (StandaloneSettingsComponent), centred on a
// layer that dims the window content and closes on Escape or on a click beside the card
// (StandaloneSettingsHost). Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Standalone/SettingsLookAndFeel.h"
#include "Standalone/StyledAudioDeviceSelector.h"

#include <functional>
#include <memory>

namespace juce::orvvix_standalone
{
class OrvStandalonePluginHolder;

class StandaloneSettingsComponent : public juce::Component,
                                    private juce::Value::Listener
{
public:
    StandaloneSettingsComponent (OrvStandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManager,
                                 int maxInputChannels, int maxOutputChannels);
    ~StandaloneSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    // The panel's size for a selector of the given height.
    static juce::Point<int> sizeFor (int selectorHeight);

    static constexpr int panelWidth = 644, minimumHeight = 608;
    // Top margin, title row, button row and bottom margin.
    static constexpr int chromeHeight = 112;

    std::function<void()> onClose;

private:
    void valueChanged (juce::Value&) override { refreshMuteButton(); }
    void refreshMuteButton();
    void addButton (juce::TextButton& button, const juce::String& text, std::function<void()> onClick);

    OrvStandalonePluginHolder& holder;
    juce::Value shouldMuteInput;
    SettingsLookAndFeel settingsLookAndFeel;

public:
    StyledAudioDeviceSelector deviceSelector;
    juce::Label titleLabel, headerLabel;
    juce::TextButton muteButton, resetAudioButton, closeButton;
};

class StandaloneSettingsHost : public juce::Component
{
public:
    StandaloneSettingsHost (std::unique_ptr<StandaloneSettingsComponent> panel, std::function<void()> onDismiss);
    ~StandaloneSettingsHost() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseUp (const juce::MouseEvent&) override;

    StandaloneSettingsComponent* getPanel() const noexcept { return panel.get(); }

private:
    void dismiss();

    std::unique_ptr<StandaloneSettingsComponent> panel;
    std::function<void()> onDismiss;
};
} // namespace juce::orvvix_standalone
