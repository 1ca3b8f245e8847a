// The preset controller: owns the preset bar that the editor hosts, shows the current
// preset and its modified mark, and reaches files only through its provider. Message thread.
#pragma once

#include "Presets/PresetProvider.h"
#include "Presets/SharedMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvLAB::presets
{
class Controller
{
public:
    // Hooks the host may fill; an empty hook is skipped.
    struct Callbacks
    {
        std::function<void (const juce::String&)> onBeforeLoad;
        std::function<void (const juce::String&)> onAfterLoad;
        std::function<void (juce::Component&)> onFlash;
        std::function<void()> onPopupShown;
        std::function<void()> onPopupClosed;
        std::function<void()> onSelectUserIrs;
        std::function<void()> onReloadDefaultIrs;
    };

    // The bar: the current preset's name, with " *" while it is modified.
    class Bar : public juce::Component
    {
    public:
        Bar();
        void resized() override;
        void paint (juce::Graphics& g) override;
        juce::String getDisplayedText() const { return display.getButtonText(); }

        juce::TextButton display;
    };

    Controller (Provider& provider, juce::Component& host, juce::String fileExtension);
    ~Controller();

    void setCallbacks (const Callbacks& hooks) { callbacks = hooks; }
    void setCurrentPreset (const juce::String& presetId, bool isModified);
    void refreshDisplay();
    // Rescans the preset folders keeping the current id when it is still there (else
    // "Factory/Default"), clears the modified mark and refreshes the bar.
    void rescanAndKeepSelection();
    bool loadPreset (const juce::String& presetId);

    Bar* getBar() const noexcept { return bar.get(); }
    const juce::String& getCurrentPresetId() const noexcept { return currentPresetId; }
    bool isModified() const noexcept { return modified; }

private:
    Provider& provider;
    juce::Component& host;
    juce::String extension;
    Callbacks callbacks;
    std::unique_ptr<Bar> bar;
    juce::String currentPresetId { "Factory/Default" };
    bool modified = false;

    JUCE_DECLARE_NON_COPYABLE (Controller)
};

// The editor's controller for `provider`, hosted in `hostEditor`, for ".orv" files.
std::unique_ptr<Controller> makePresetController (Provider& provider, juce::Component& hostEditor);
} // namespace orvLAB::presets
