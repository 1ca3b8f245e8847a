// The preset controller: owns the preset bar with its flash layer and the editor's shared
// look, keeps the scanned preset lists, the current preset id and its modified mark, opens
// and closes the preset popup, and runs the load, step, save and delete flows. It reaches
// files and the processor only through its provider. Message thread.
#pragma once

#include "Presets/PresetBar.h"
#include "Presets/PresetList.h"
#include "Presets/PresetMenuRows.h"
#include "Presets/PresetProvider.h"
#include "Presets/PresetStyle.h"
#include "Presets/SharedMenu.h"
#include "UI/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace orvLAB::presets
{
class Controller : public juce::Button::Listener,
                   private juce::Timer,
                   private PresetBar::Owner
{
public:
    using Style = ControllerStyle;
    using Settings = ControllerSettings;
    using Bar = PresetBar;
    using FlashOverlay = PresetFlashOverlay;
    using PopupRow = presets::PopupRow;
    using PopupRowKind = presets::PopupRowKind;
    class Popup;

    // What the popup's rows do.
    struct PopupActions
    {
        std::function<void (const juce::String&)> onPresetChosen;
        std::function<void()> onSave, onDelete, onSelectUserIrs, onReloadDefaultIrs;
    };

    // Hooks the host may fill; an empty hook is skipped.
    struct Callbacks
    {
        std::function<void (const juce::String&)> onBeforeLoad;
        std::function<void (const juce::String&)> onAfterLoad;
        std::function<void (juce::Component&)> onFlash; // with the bar
        std::function<void()> onPopupShown;
        std::function<void()> onPopupClosed;
        std::function<void()> onSelectUserIrs;    // set: the popup offers "Select User IRs"
        std::function<void()> onReloadDefaultIrs; // set: the popup offers "Reload Default IRs"
    };

    Controller (Provider& provider, juce::Component& host, const Style& style, const Settings& settings);
    ~Controller() override;

    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override {}

    void setCallbacks (const Callbacks& hooks) { callbacks = hooks; }

    // The current preset's name on the bar, " *" while modified; the id as its tooltip.
    void refreshDisplay();
    void setCurrentPreset (const juce::String& presetId, bool isModified);
    // Rescans keeping the current id when it is listed (else the first listed id), clears
    // the modified mark and refreshes the bar. Loads nothing.
    void rescanAndKeepSelection();
    void rescan();

    // The display button's toggle: opens the popup, or closes it when it is open.
    void buildPresetMenu();
    void closePopup();

    // The flows. A failed load shows "Preset not loaded" and changes nothing.
    bool loadPreset (const juce::String& presetId);
    void loadNextPreset() override;
    void loadPreviousPreset() override;
    void showSavePrompt() override;
    void deleteCurrentPreset();
    void flashBar();
    bool presetFileExists (const juce::String& presetId) const;

    Bar* getBar() const noexcept { return bar.get(); }
    FlashOverlay* getFlashOverlay() const noexcept { return flashOverlay.getComponent(); }
    const juce::String& getCurrentPresetId() const noexcept { return currentPresetId; }
    bool isModified() const noexcept { return modified; }
    const std::vector<PresetEntry>& getOrderedEntries() const noexcept { return lists.orderedEntries; }
    const PresetLists& getLists() const noexcept { return lists; }
    std::map<juce::String, bool>& getFolderExpanded() noexcept { return folderExpanded; }
    juce::CallOutBox* getPopupCallout() const noexcept { return popupCallout.getComponent(); }
    Popup* getPopup() const noexcept;
    const Style& getStyle() const noexcept { return style; }

    // One tick of the popup watch, as its 33 ms timer runs it (tests tick it): nothing once
    // the watch has stopped, so a close is reported once however the real timer raced.
    void checkPopupClosed()
    {
        if (isTimerRunning())
            timerCallback();
    }

private:
    struct PendingSave
    {
        juce::String id;
        juce::File file; // as the provider named it before anything was written
    };

    void timerCallback() override;
    void displayButtonPressed() override;

    void openPopup();
    PopupActions makePopupActions();
    void placePopupBox (juce::CallOutBox& box, Popup& content);
    void stepPreset (int direction);
    void onSaveNameEntered (const juce::String& typed);
    void savePresetAs (const PendingSave& pending, bool overwrite);
    void confirmedDelete (const juce::String& presetId);
    bool isFactory (const juce::String& presetId) const;
    void showNotice (const juce::String& title, const juce::String& message, const juce::String& button = "OK");

    Provider* provider;
    juce::Component* host;
    Style style;
    Settings settings;
    Callbacks callbacks;
    std::unique_ptr<Bar> bar;
    juce::Component::SafePointer<FlashOverlay> flashOverlay;
    std::unique_ptr<OrvGlobalLNF> lookAndFeel;
    PresetLists lists;
    juce::Component::SafePointer<juce::CallOutBox> popupCallout;
    juce::uint32 popupReopenBlockedUntilMs = 0;
    bool openPopupAtSaveRow = false;
    std::map<juce::String, bool> folderExpanded;
    juce::String currentPresetId { defaultPresetId };
    bool modified = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Controller)
    JUCE_DECLARE_NON_COPYABLE (Controller)
};

// The editor's controller for `provider`, hosted in `hostEditor`, with the default style and
// settings (".orv" files, "/" between folder and name).
std::unique_ptr<Controller> makePresetController (Provider& provider, juce::Component& hostEditor);
} // namespace orvLAB::presets
