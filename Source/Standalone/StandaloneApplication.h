// The standalone program's application object: owns the settings file, the preferred audio
// set-up, the main window or, without a display, a bare plug-in holder; decides the order of
// start-up and shut-down and answers the system's quit requests. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Standalone/StandalonePluginHolder.h"
#include "Standalone/StandaloneWindow.h"

namespace juce::orvvix_standalone
{
// The set-up the device manager starts from when nothing is stored: the device's own rate,
// 128-sample buffers, input channel 0 alone, the outputs left to the default.
juce::AudioDeviceManager::AudioDeviceSetup makePreferredSetup();

// appDataFolder()/orvVIX/orvVIX.settings, written as XML 3000 ms after a change.
juce::PropertiesFile::Options makeSettingsOptions();

class OrvStandaloneApplication : public juce::JUCEApplication
{
public:
    OrvStandaloneApplication();
    ~OrvStandaloneApplication() override;

    const juce::String getApplicationName() override { return "orvVIX"; }
    const juce::String getApplicationVersion() override { return "1.5.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    std::unique_ptr<OrvStandalonePluginHolder> createPluginHolder();

    juce::ApplicationProperties appProperties;
    juce::AudioDeviceManager::AudioDeviceSetup preferredSetup;
    std::unique_ptr<OrvStandaloneWindow> mainWindow;
    std::unique_ptr<OrvStandalonePluginHolder> pluginHolder;

private:
    void startWithoutDisplay();
};
} // namespace juce::orvvix_standalone
