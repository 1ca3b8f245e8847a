// The standalone program's application object: owns the settings file, the main window or,
// without a display, a bare plug-in holder. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::orvvix_standalone
{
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
};
} // namespace juce::orvvix_standalone
