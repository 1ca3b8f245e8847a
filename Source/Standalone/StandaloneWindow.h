// The standalone program's main window: the operating system's title bar with minimise and
// close, the content (banner over the editor), the plug-in holder, the window position and
// the recordings-folder chooser in the settings file. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Standalone/StandaloneContent.h"
#include "Standalone/StandalonePluginHolder.h"

namespace juce::orvvix_standalone
{
// Keeps the window at sizes the editor accepts: the window less its frame and the banner
// goes through the editor's own constrainer, and the edges not being dragged stay put.
class DecoratorConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;

    juce::DocumentWindow* window = nullptr;
    StandaloneContent* content = nullptr;

private:
    juce::ComponentBoundsConstrainer* getWrappedConstrainer() const;
    juce::BorderSize<int> getAdditionalBorder() const;
};

class OrvStandaloneWindow : public juce::DocumentWindow
{
public:
    OrvStandaloneWindow (const juce::String& title, juce::Colour background,
                         std::unique_ptr<OrvStandalonePluginHolder> holder);
    ~OrvStandaloneWindow() override;

    void closeButtonPressed() override;

    juce::File getRecordingsFolder() const;
    bool hasValidRecordingsFolder() const;
    void promptForRecordingsFolder (std::function<void (bool)> completion);

    StandaloneContent* getContent() const;
    juce::FileChooser* getRecordingsFolderChooser() const noexcept { return recordingsFolderChooser.get(); }
    // The chooser's answer, as its callback hands it on (tests call it directly).
    void recordingsFolderChosen (const juce::File& result, const std::function<void (bool)>& completion);

    std::unique_ptr<OrvStandalonePluginHolder> pluginHolder;

    static constexpr int unsetPosition = -100;

private:
    juce::Rectangle<int> initialBounds() const;

    DecoratorConstrainer decoratorConstrainer;
    std::unique_ptr<juce::FileChooser> recordingsFolderChooser;
};
} // namespace juce::orvvix_standalone
