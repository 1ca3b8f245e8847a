/*
 * Carries out preset loads, saves and deletes for the editor and keeps the preset bar in step with
 * the processor. Each operation marks the editor as busy for its whole length, resolves the id to
 * a file under the preset root and leaves the file work to the shared preset functions. A load
 * then moves the cab selectors to the restored state, runs the hook and commits the id; the bar
 * learns of it through syncPresetDisplay, which compares the processor's path and modified mark
 * with what was last shown. Cab slots are numbered from 1 here, while the saved slot arrays start
 * at 0.
 */
#include "UI/EditorPresetImpl.h"

#include "DSP/BuiltInCabIrs.h"
#include "Presets/PresetFiles.h"
#include "Presets/PresetIds.h"
#include "Platform/Platform.h"
#include "UI/Pages/CabSelector.h"
#include "UI/Pages/CabView.h"

using orvLAB::presets::CabSlotSelector;


// Restores the flag it found, so an operation inside another (a save's load) keeps it set.
struct OrvVixAmpAudioProcessorEditor::PresetImpl::ScopedOperation
{
    // Nested use: the outer guard finds false and the inner one finds true, so the inner
    // destructor puts back true and the flag clears when the outer guard ends.
    explicit ScopedOperation (OrvVixAmpAudioProcessorEditor& e)
        : editor (e), previous (std::exchange (e.presetOperationInProgress, true))
    {
    }
    ~ScopedOperation() { editor.presetOperationInProgress = previous; }
    OrvVixAmpAudioProcessorEditor& editor;
    const bool previous;
};

OrvVixAmpAudioProcessorEditor::PresetImpl::PresetImpl (OrvVixAmpAudioProcessorEditor& e, OrvVixAmpAudioProcessor& p)
    : editor (&e), processor (&p)
{
}

OrvVixAmpAudioProcessorEditor::PresetImpl::~PresetImpl() = default;

juce::File OrvVixAmpAudioProcessorEditor::PresetImpl::getPresetRoot() const
{
    return orv::platform::presetRootFolder();
}

juce::File OrvVixAmpAudioProcessorEditor::PresetImpl::getFileForPreset (const juce::String& presetId) const
{
    return orvLAB::presets::presetFileForId (getPresetRoot(), presetId);
}

// An installed lookup wins outright: if it returns null, the cab page is not asked instead.
// Callers must expect null, as the page may not exist.
CabSlotSelector* OrvVixAmpAudioProcessorEditor::PresetImpl::selectorFor (int slot)
{
    if (cabSelectors != nullptr)
        return cabSelectors (slot);
    auto* page = editor->getCabView();
    return page != nullptr ? page->getSelector (slot) : nullptr;
}

// The cab page shows what the restored state selected: a user impulse response within the
// user list, else a built-in one within the catalogue.
void OrvVixAmpAudioProcessorEditor::PresetImpl::reselectCabSlots()
{
    // At least 1, so the clamp further down keeps a valid range even with an empty catalogue.
    const int builtIns = juce::jmax (1, (int) builtInCabIrs().size());
    const int userCount = processor->getUserIRBank().size();
    for (int slot = 1; slot <= 2; ++slot)
    {
        auto* selector = selectorFor (slot);
        if (selector == nullptr)
            continue;
        // User impulse responses count from 1; a lower value means the slot plays a built-in one.
        const int user = processor->getUserCabIrIndex (slot);
        if (user >= 1)
        {
            // The bank may have shrunk since the state was stored. With 3 entries a stored 5 shows
            // entry 3; with none the selector falls back to the first built-in cab.
            if (userCount == 0)
                selector->selectFactoryCab (1);
            else
                selector->showUserIr (juce::jlimit (1, userCount, user));
            continue;
        }
        // The raw value is the parameter's plain number, not its 0 to 1 form, so it is rounded and
        // used directly as an index. A missing parameter counts as 1.
        const auto* value = processor->getValueTreeState().getRawParameterValue ("cab" + juce::String (slot) + "Index");
        const int n = value != nullptr ? juce::roundToInt (value->load()) : 1;
        selector->selectFactoryCab (juce::jlimit (1, builtIns, n));
    }
}

bool OrvVixAmpAudioProcessorEditor::PresetImpl::loadPreset (const juce::String& presetId)
{
    ScopedOperation operation (*editor);
    const auto file = getFileForPreset (presetId);
    // Tested before anything is applied, so an unknown id leaves the current sound as it was.
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return false;
    if (! orvLAB::presets::applyPresetFile (*processor, file))
        return false;

    // The order matters: the selectors follow the restored state, the hook runs after them, and
    // the id is committed last, so a failed load does not put its id in place of the current one.
    reselectCabSlots();
    if (onPresetApplied)
        onPresetApplied();
    processor->commitCurrentPreset (presetId);
    processor->raiseChangeFlag (OrvVixAmpAudioProcessor::ChangeFlag::cabEq);
    return true;
}

bool OrvVixAmpAudioProcessorEditor::PresetImpl::savePreset (const juce::String& presetId, bool overwrite)
{
    ScopedOperation operation (*editor);
    // A slot the cab page does not show is saved as the processor plays it.
    auto slots = orvLAB::presets::userIrSlotsFromProcessor (*processor);
    // A selector that exists overrides what the processor reported for its slot; slot 2 goes to
    // array position 1. The index is held at 1 or above, the lowest number a slot can have.
    for (int slot = 1; slot <= 2; ++slot)
        if (auto* selector = selectorFor (slot))
        {
            slots.useUser[slot - 1] = selector->isInUserMode();
            slots.index[slot - 1] = juce::jmax (1, selector->getSelectedIndex());
        }
    return orvLAB::presets::savePreset (*processor, getPresetRoot(), presetId, overwrite, slots);
}

bool OrvVixAmpAudioProcessorEditor::PresetImpl::deletePreset (const juce::String& presetId)
{
    ScopedOperation operation (*editor);
    return orvLAB::presets::deletePreset (getPresetRoot(), presetId);
}

bool OrvVixAmpAudioProcessorEditor::PresetImpl::isFactoryPreset (const juce::String& presetId) const
{
    return orvLAB::presets::isFactoryPreset (presetId);
}

bool OrvVixAmpAudioProcessorEditor::PresetImpl::isInsideUserFolder (const juce::File& file) const
{
    return orvLAB::presets::isInsideUserFolder (getPresetRoot(), file);
}

//==============================================================================
// The editor's side of the preset display and the default-preset wait.
void OrvVixAmpAudioProcessorEditor::syncPresetDisplay()
{
    if (presetController == nullptr)
        return;
    juce::String path;
    {
        // The lock covers just the copy of the path and is released before the controller is
        // called.
        const juce::ScopedLock lock (processor.getStateLock());
        path = processor.getCurrentPresetPath();
    }
    path = path.trim();
    const auto id = path.isEmpty() ? juce::String ("Factory/Default") : path;
    const bool modified = processor.isPresetModified();
    // Both the timer and the change callback come through here, so an unchanged id and mark must
    // cost no more than this comparison.
    if (id == lastShownPresetId && modified == lastShownPresetModified)
        return;
    lastShownPresetId = id;
    lastShownPresetModified = modified;
    presetController->setCurrentPreset (id, modified);
}

void OrvVixAmpAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor)
        syncPresetDisplay();
}

void OrvVixAmpAudioProcessorEditor::checkDefaultPresetArrived()
{
    // Polled from the timer until the default preset's file exists; each early return leaves the
    // wait running for the next tick.
    if (! waitingForDefaultPreset || presetController == nullptr || presetProvider == nullptr)
        return;
    const auto file = presetProvider->getPresetRoot().getChildFile ("Factory").getChildFile ("Default.orv");
    if (! file.existsAsFile())
        return;
    presetController->rescanAndKeepSelection();
    // The rescan clears the bar's modified mark: hand the processor's view over again.
    lastShownPresetId = {};
    // The emptied id cannot match, because an empty path is turned into "Factory/Default" before
    // the comparison, so this call does reach the controller.
    syncPresetDisplay();
    waitingForDefaultPreset = false;
}

void OrvVixAmpAudioProcessorEditor::startPresetBarFlash()
{
    // A start time other than 0 makes timerCallback repaint the bar on each tick; this first
    // repaint shows the flash without waiting for one.
    presetBarFlashStartMs = orv::platform::nowMs();
    if (presetController != nullptr)
        repaint (presetBarBounds());
}
