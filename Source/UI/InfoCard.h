// The small card under the info button: product and version, MANUAL and WEBSITE links and
// the SHORTCUTS switch of the editor's optional keyboard shortcuts. Message thread.
#pragma once

#include "Processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class InfoCard : public juce::Component
{
public:
    explicit InfoCard (OrvVixAmpAudioProcessor& processor);
    ~InfoCard() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The maker's pages (reserved example domain until the real addresses are known).
    static const char* const homePageUrl;
    static const char* const manualsPageUrl;
    // Opens a page in the default browser; tests replace it so no browser ever starts.
    static std::function<void (const juce::String& url)>& browserLauncher();

    juce::TextButton& getManualButton() noexcept { return manualButton; }
    juce::TextButton& getWebsiteButton() noexcept { return websiteButton; }
    juce::TextButton& getShortcutsButton() noexcept { return shortcutsButton; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }

private:
    void showSwitchState (bool on);

    OrvVixAmpAudioProcessor& processor;
    juce::Label versionLabel;
    juce::TextButton manualButton { "MANUAL" }, websiteButton { "WEBSITE" }, shortcutsButton { "SHORTCUTS" };
};
