// The middle of the audio settings panel: driver type, sample rate, buffer size, output and
// input devices with their channel grids, the TEST button and the input meter. Every choice
// goes straight to the device manager; after it, and on every change message, the set-up
// normaliser runs and the controls are rebuilt from the device manager's state. Message
// thread only.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Standalone/DeviceErrorBox.h"
#include "Standalone/SettingsLookAndFeel.h"

#include <functional>
#include <optional>

namespace juce::orvvix_standalone
{
class StyledAudioDeviceSelector : public juce::Component,
                                  private juce::ChangeListener
{
public:
    // One toggle per channel in two columns; the toggles never flip themselves, they show
    // the device manager's channels after the refresh that follows a click.
    class ChannelGridContent : public juce::Component
    {
    public:
        ChannelGridContent (SettingsLookAndFeel* lookAndFeel, bool isInput,
                            std::function<void (int channelIndex, bool isInput)> onToggle);
        ~ChannelGridContent() override;

        void setChannelNames (const juce::StringArray& names);
        void setChannelStates (const juce::BigInteger& bits);
        void resized() override;

        int getNumToggles() const noexcept { return toggles.size(); }
        juce::ToggleButton* getToggle (int index) const noexcept { return toggles[index]; }

        static constexpr int toggleWidth = 144, toggleHeight = 24, columnStep = 201, rowStep = 30, gridWidth = 396;

    private:
        SettingsLookAndFeel* lookAndFeel;
        bool isInput;
        std::function<void (int, bool)> onToggle;
        juce::OwnedArray<juce::ToggleButton> toggles;
    };

    StyledAudioDeviceSelector (juce::AudioDeviceManager& deviceManager, int maxInputChannels, int maxOutputChannels,
                               SettingsLookAndFeel* lookAndFeel, juce::PropertySet* settings);
    ~StyledAudioDeviceSelector() override;

    // RESET AUDIO: forgets the stored set-up, input channels and driver choice, switches to
    // the preferred driver type and normalises again.
    void resetAudio();

    void paint (juce::Graphics&) override;
    void resized() override;

    // The rows end at the input channel area's bottom; the channel areas need this width.
    static constexpr int minimumWidth = 598, minimumHeight = 472;

private:
    // First: the meter and the grids below are built from these.
    juce::AudioDeviceManager& deviceManager;
    int maxInputChannels, maxOutputChannels;
    SettingsLookAndFeel* lookAndFeel;

public:
    juce::Label sampleRateLabel, bufferSizeLabel, outputLabel, outputChannelsLabel, inputLabel, inputChannelLabel;
    juce::ComboBox sampleRateBox, bufferSizeBox, outputDeviceBox, inputDeviceBox, driverTypeBox;
    juce::TextButton testButton;
    StandaloneInputLevelMeter inputLevelMeter;
    juce::Viewport outputChannelsViewport, inputChannelsViewport;
    ChannelGridContent outputChannelGrid, inputChannelGrid;
    DeviceErrorBox messageBox;

    juce::Rectangle<int> getOutputChannelsArea() const noexcept { return outputChannelsArea; }
    juce::Rectangle<int> getInputChannelsArea() const noexcept { return inputChannelsArea; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void updateAllControls();
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    void restoreDeviceSetup();
    void showDeviceError (const juce::String& error);
    void driverTypeChanged();
    void deviceBoxChanged (bool isInput);
    void channelToggled (int channelIndex, bool isInput);
    void toggleInputChannel (juce::AudioDeviceManager::AudioDeviceSetup& setup, int channelIndex);
    bool toggleOutputChannel (juce::AudioDeviceManager::AudioDeviceSetup& setup, int channelIndex);
    void applySetupWith (int itemId, std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&, int)> change);
    void updateDriverTypeBox();
    void updateDeviceBox (juce::ComboBox& box, bool isInput);
    juce::AudioIODevice* clearDeviceChoices (juce::ComboBox& box, const juce::String& noneText);
    void updateSampleRateBox();
    void updateBufferSizeBox();
    void updateChannelGrids();
    void updateVisibilityAndEnablement();
    juce::StringArray getDeviceNames (bool isInput) const;
    juce::String getCurrentDeviceName (bool isInput) const;
    juce::String getSelectedDeviceName (const juce::ComboBox& box, bool isInput) const;
    juce::StringArray getDriverTypeNames() const;
    void styleLabel (juce::Label& label, const juce::String& text);
    void styleComboBox (juce::ComboBox& box);

    bool isUpdating = false, isApplyingSetup = false, isRestoringSetup = false;
    juce::PropertySet* settings;
    juce::Rectangle<int> outputChannelsArea, inputChannelsArea;

    // The device manager's state as the normaliser last left it: a device that will not
    // take the channels it is given (ALSA hardware with a minimum channel count) would
    // otherwise be reopened by every refresh that its own reopening causes.
    struct SettledState
    {
        juce::String typeName;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        bool hasDevice = false;
        bool operator== (const SettledState& other) const
        {
            return typeName == other.typeName && setup == other.setup && hasDevice == other.hasDevice;
        }
    };
    SettledState currentState() const;
    std::optional<SettledState> settledState;

    JUCE_DECLARE_NON_COPYABLE (StyledAudioDeviceSelector)
};
} // namespace juce::orvvix_standalone
