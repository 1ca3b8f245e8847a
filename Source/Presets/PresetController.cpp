/*
 * Joins the preset bar, the popup and the dialogs to a Provider that does the storage work, and
 * keeps the current id and its modified flag. A scan fills `lists`, which supplies the display
 * name, the popup rows and the stepping order. Choosing, stepping, saving and deleting all end in
 * loadPreset when they succeed, and saves and deletes rescan before it. Popup and dialog answers
 * arrive later, so their callbacks hold weak references to the controller.
 */
#include "Presets/PresetController.h"

#include "Platform/Platform.h"
#include "Presets/PresetDialogs.h"
#include "Presets/PresetIds.h"
#include "Presets/PresetPopup.h"

namespace orvLAB::presets
{
namespace
{
constexpr int popupWatchMs = 33;
constexpr int popupGap = 6; // between the bar and the popup
constexpr int popupFadeInMs = 150;

const char* const loadFailedTitle = "Preset not loaded";
const char* const loadFailedMessage = "We couldn't load this preset. Please try again.";

// The name part of an id, or the whole id when it cannot be split.
juce::String nameOfId (const juce::String& id, const juce::String& separator)
{
    juce::String folder, name;
    return splitPresetId (id, separator, folder, name) ? name : id;
}
} // namespace

// The provider and host are not owned and must outlive the controller; the destructor still uses
// the host.
Controller::Controller (Provider& p, juce::Component& h, const Style& s, const Settings& st)
    : provider (&p), host (&h), style (s), settings (st)
{
    lookAndFeel = std::make_unique<OrvGlobalLNF>();
    if (&host->getLookAndFeel() != lookAndFeel.get())
        host->setLookAndFeel (lookAndFeel.get());

    // Made before the first scan, because refreshDisplay does nothing without a bar.
    bar = std::make_unique<Bar> (static_cast<PresetBar::Owner&> (*this));
    bar->setStyle (style);
    host->addAndMakeVisible (bar.get());

    auto* flash = new FlashOverlay(); // deleted by this controller
    flashOverlay = flash;
    bar->setFlashOverlay (flash);

    rescanAndKeepSelection();
    refreshDisplay();
}

Controller::~Controller()
{
    // Dialogs, the popup and its rows hold weak references: from here on they do nothing.
    masterReference.clear();
    stopTimer();
    // Bypasses closePopup, which would also run onPopupClosed and start the reopen delay.
    if (popupCallout != nullptr)
        closeHeldCallout (popupCallout);

    // Detaches the look before it is destroyed below, as the host does not own it. A different
    // look set on the host since then is left alone.
    if (lookAndFeel != nullptr && &host->getLookAndFeel() == lookAndFeel.get())
        host->setLookAndFeel (nullptr);

    // The weak pointer is null if the overlay is already gone, and deleting null does nothing.
    delete flashOverlay.getComponent();
    bar.reset();
    lookAndFeel.reset();
}

//==============================================================================
void Controller::refreshDisplay()
{
    if (bar == nullptr)
        return;
    auto text = displayNameFor (currentPresetId, lists.orderedEntries, settings.idSeparator);
    if (modified)
        text << " *";
    auto& display = bar->getDisplayButton();
    display.setLabel (text);
    display.setTooltip (currentPresetId);
}

void Controller::setCurrentPreset (const juce::String& presetId, bool isModified)
{
    // Only records the id: nothing is loaded, and the id is not checked against the lists.
    currentPresetId = presetId.trim();
    modified = isModified;
    refreshDisplay();
}

void Controller::rescan()
{
    // Replaces the lists as a whole, so references to their entries do not survive a rescan.
    lists = scanPresetLists (provider->getPresetRoot(), settings.fileExtension, settings.idSeparator,
                             [this] (const juce::String& id) { return isFactory (id); }, currentPresetId);
}

void Controller::rescanAndKeepSelection()
{
    rescan();
    // The current id stays even if the scan no longer finds it; only the modified mark is dropped.
    modified = false;
    refreshDisplay();
}

bool Controller::isFactory (const juce::String& presetId) const
{
    // A test in the settings takes precedence over the provider's answer.
    return settings.factoryTest ? settings.factoryTest (presetId) : provider->isFactoryPreset (presetId);
}

bool Controller::presetFileExists (const juce::String& presetId) const
{
    const auto file = provider->getFileForPreset (presetId);
    // An empty path means that the provider named no file, which counts as missing.
    return file.getFullPathName().isNotEmpty() && file.exists() && ! file.isDirectory();
}

void Controller::showNotice (const juce::String& title, const juce::String& message, const juce::String& button)
{
    showOK (*host, title, message, [] {}, button);
}

//==============================================================================
// The popup.

Controller::Popup* Controller::getPopup() const noexcept
{
    // The popup is the callout's first child; the result is null when no box is open.
    auto* box = popupCallout.getComponent();
    return box != nullptr && box->getNumChildComponents() > 0 ? dynamic_cast<Popup*> (box->getChildComponent (0))
                                                              : nullptr;
}

void Controller::displayButtonPressed()
{
    // Drops a pending request, so a press on the display opens the popup without the save-row
    // focus.
    openPopupAtSaveRow = false;
    buildPresetMenu();
}

void Controller::buildPresetMenu()
{
    const auto now = orv::platform::nowMs();
    // The signed difference survives the wrap of the 32-bit clock: blocked until 5 with now at
    // 4294967280 gives 21, still blocked. Zero means that no delay was ever set.
    if (popupReopenBlockedUntilMs != 0 && (juce::int32) (popupReopenBlockedUntilMs - now) > 0)
        return;
    if (popupCallout != nullptr)
        closePopup();
    else
        openPopup();
}

void Controller::closePopup()
{
    // Stopped first, or timerCallback would report the same closing a second time.
    stopTimer();
    if (popupCallout != nullptr)
        closeHeldCallout (popupCallout);
    // Kept at 1 or more, since a sum that wraps to 0 would read as no delay.
    popupReopenBlockedUntilMs = juce::jmax ((juce::uint32) 1, orv::platform::nowMs() + (juce::uint32) style.popupReopenDelayMs);
    if (callbacks.onPopupClosed)
        callbacks.onPopupClosed();
}

// What the popup's rows do: each reaches this controller only while it still exists.
Controller::PopupActions Controller::makePopupActions()
{
    juce::WeakReference<Controller> weak (this);
    // Looks the callback up when the row is used, not when the popup is built, so one replaced in
    // between takes effect.
    auto hook = [weak] (std::function<void()> Callbacks::*member)
    {
        return [weak, member]
        {
            if (auto* c = weak.get(); c != nullptr && c->callbacks.*member)
                (c->callbacks.*member)();
        };
    };
    PopupActions actions;
    actions.onPresetChosen = [weak] (const juce::String& id)
    {
        if (auto* c = weak.get())
            c->loadPreset (id);
    };
    actions.onSave = [weak] { if (auto* c = weak.get()) c->showSavePrompt(); };
    actions.onDelete = [weak] { if (auto* c = weak.get()) c->deleteCurrentPreset(); };
    actions.onSelectUserIrs = hook (&Callbacks::onSelectUserIrs);
    actions.onReloadDefaultIrs = hook (&Callbacks::onReloadDefaultIrs);
    return actions;
}

void Controller::openPopup()
{
    // Reads and clears the request, so it serves one opening only.
    const bool focusSave = std::exchange (openPopupAtSaveRow, false);
    // The rows should match the files as they are now, not as they were at the last scan.
    rescan();
    auto rows = buildPresetMenuRows (lists, currentPresetId,
                                     { settings.idSeparator, callbacks.onSelectUserIrs != nullptr,
                                       callbacks.onReloadDefaultIrs != nullptr });
    auto popup = std::make_unique<Popup> (*this, style, currentPresetId, std::move (rows), makePopupActions(),
                                          focusSave);
    popup->deleteEnabled = ! isFactory (currentPresetId);
    popup->setSize (bar->getWidth(), Popup::heightForRows (popup->getNumRows(), style));
    // Taken before ownership moves to the callout box, because `popup` is empty afterwards.
    auto* content = popup.get();

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (popup), bar->getBounds(), host);
    placePopupBox (box, *content);
    popupCallout = &box;
    if (callbacks.onPopupShown)
        callbacks.onPopupShown();
    // The box can be dismissed without closePopup, and deletes itself then; the timer notices by
    // finding the weak pointer null.
    startTimer (popupWatchMs);

    // JUCE expects a component to be showing when it grabs the focus.
    if (content->getList().isShowing())
        content->getList().grabKeyboardFocus();
}

// Borderless, right under the bar's left edge, fading in.
void Controller::placePopupBox (juce::CallOutBox& box, Popup& content)
{
    if (&box.getLookAndFeel() != &presetPopupCalloutLook())
        box.setLookAndFeel (&presetPopupCalloutLook());
    box.setArrowSize (0.0f);
    box.setSize (content.getWidth(), content.getHeight());
    // With the bar at x 10 and its bottom at y 40, the position is (10, 46). Both fields are set
    // before keepBoxInPlace is called.
    content.calloutPosition = { bar->getX(), bar->getBottom() + popupGap };
    content.calloutPositionKnown = true;
    content.keepBoxInPlace();

    // JUCE's fadeIn does nothing for a visible component at full alpha, so the box has to start
    // transparent.
    box.setAlpha (0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, popupFadeInMs);
}

void Controller::timerCallback()
{
    // Gets past this test only when the box went away by itself, since closePopup stops the timer.
    if (popupCallout != nullptr)
        return;
    stopTimer();
    if (callbacks.onPopupClosed)
        callbacks.onPopupClosed();
}

//==============================================================================
// Load and step.

bool Controller::loadPreset (const juce::String& presetId)
{
    // A copy of its own: the argument may refer to an entry of `lists`, which a rescan during the
    // callbacks would replace.
    const auto id = presetId.trim();
    if (id.isEmpty())
        return false;
    // A missing file skips both the provider and onBeforeLoad, and ends in the same notice as a
    // failed load.
    if (presetFileExists (id))
    {
        if (callbacks.onBeforeLoad)
            callbacks.onBeforeLoad (id);
        if (provider->loadPreset (id))
        {
            // Changed only after the provider succeeds, so a failed load keeps the previous
            // selection. onAfterLoad already sees the new id.
            currentPresetId = id;
            modified = false;
            refreshDisplay();
            flashBar();
            if (callbacks.onAfterLoad)
                callbacks.onAfterLoad (id);
            return true;
        }
    }
    showNotice (loadFailedTitle, loadFailedMessage);
    return false;
}

void Controller::stepPreset (int direction)
{
    const auto& entries = lists.orderedEntries;
    const int n = (int) entries.size();
    if (n == 0)
        return;
    // An unlisted current preset counts as index 0, so next goes to the second entry and previous
    // to the last.
    int i = 0;
    for (int k = 0; k < n; ++k)
        if (entries[(size_t) k].id.equalsIgnoreCase (currentPresetId))
        {
            i = k;
            break;
        }
    // Adding n keeps the sum from going negative: with 5 entries at index 0, a step of -1 gives 4
    // % 5, the last entry. A single entry is loaded again.
    loadPreset (entries[(size_t) ((n + direction + i) % n)].id);
}

void Controller::loadNextPreset() { stepPreset (1); }
void Controller::loadPreviousPreset() { stepPreset (-1); }

void Controller::flashBar()
{
    // A set callback replaces the built-in flash entirely.
    if (callbacks.onFlash)
    {
        callbacks.onFlash (*bar);
        return;
    }
    auto* flash = flashOverlay.getComponent();
    if (flash == nullptr)
        return;
    // Puts the overlay back if it was detached from its parent.
    if (flash->getParentComponent() == nullptr && bar != nullptr)
        bar->addChildComponent (flash);
    if (bar != nullptr)
        flash->setBounds (bar->getDisplayButton().getBounds());
    // Raised above the display button without taking the keyboard focus.
    flash->toFront (false);
    flash->startFlash (style.flashFadeInMs, style.flashFadeOutMs, style.flashPeakAlpha);
}

//==============================================================================
// Save.

void Controller::showSavePrompt()
{
    juce::String defaultText ("My Preset");
    const auto current = currentPresetId.trim();
    // The default preset's own name is not offered; the prompt then suggests "My Preset".
    if (current.isNotEmpty() && ! current.equalsIgnoreCase (defaultPresetId))
        defaultText = nameOfId (current, settings.idSeparator);

    juce::WeakReference<Controller> weak (this);
    showNamePrompt (*host, "Save Preset", "Enter a name for the new preset", defaultText,
                    [weak] (const juce::String& typed)
                    {
                        if (auto* c = weak.get())
                            c->onSaveNameEntered (typed);
                    },
                    [] {});
}

void Controller::onSaveNameEntered (const juce::String& typed)
{
    const auto name = sanitisePresetName (typed);
    if (name.isEmpty())
    {
        showNotice ("Invalid Name", "Enter a preset name to continue.");
        return;
    }
    // The id as the folder scan will list the saved file ("x.orv.orv" is listed as "x.orv").
    const PendingSave pending { normalisePresetId ("User/" + name), provider->getFileForPreset ("User/" + name) };
    if (pending.file.getFullPathName().isNotEmpty() && pending.file.existsAsFile())
    {
        // The lambda copies `pending`, so the answer applies to the very id and file the question
        // was about.
        juce::WeakReference<Controller> weak (this);
        showConfirm (*host, "Overwrite Preset",
                     "A preset called \"" + nameOfId (pending.id, settings.idSeparator)
                         + "\" already exists. Overwrite it?",
                     [weak, pending]
                     {
                         if (auto* c = weak.get())
                             c->savePresetAs (pending, true);
                     },
                     [] {}, "OVERWRITE", "CANCEL");
        return;
    }
    savePresetAs (pending, false);
}

void Controller::savePresetAs (const PendingSave& pending, bool overwrite)
{
    // Only a file that is really there counts as saved, whatever the provider said.
    const bool saved = provider->savePreset (pending.id, overwrite) && pending.file.getFullPathName().isNotEmpty()
                       && pending.file.existsAsFile() && pending.file.getSize() >= 1;
    if (! saved)
    {
        showNotice ("Save Failed", "We couldn't save your preset. Please try again.");
        return;
    }
    // Scanned before loading, so the new preset is already in the lists when its display name is
    // looked up.
    rescanAndKeepSelection();
    loadPreset (pending.id);
}

//==============================================================================
// Delete.

void Controller::deleteCurrentPreset()
{
    // A copy taken now: the dialog deletes the preset it names even if another one is loaded
    // before the answer.
    const auto id = currentPresetId;
    if (id.isEmpty())
        return;
    if (isFactory (id))
    {
        showNotice ("Delete Preset", "Factory presets cannot be deleted.", "DONE");
        return;
    }
    juce::WeakReference<Controller> weak (this);
    showConfirm (*host, "Delete Preset",
                 "Are you sure you want to permanently delete\n\"" + nameOfId (id, settings.idSeparator) + "\"?",
                 [weak, id]
                 {
                     if (auto* c = weak.get())
                         c->confirmedDelete (id);
                 },
                 [] {}, "DELETE", "CANCEL");
}

void Controller::confirmedDelete (const juce::String& presetId)
{
    // Only a file that is really gone counts as deleted.
    if (! provider->deletePreset (presetId) || presetFileExists (presetId))
    {
        showNotice ("Delete Failed", "We couldn't delete this preset. Please try again.");
        return;
    }
    // Drops the deleted entry from the lists first; the load then moves the selection off the
    // deleted id.
    rescanAndKeepSelection();
    loadPreset (defaultPresetId);
}

//==============================================================================
std::unique_ptr<Controller> makePresetController (Provider& provider, juce::Component& hostEditor)
{
    return std::make_unique<Controller> (provider, hostEditor, Controller::Style {}, Controller::Settings {});
}
} // namespace orvLAB::presets
