#include "UI/EditorPresetImpl.h"

#include "Presets/PresetFiles.h"
#include "Presets/PresetIds.h"
#include "Platform/Platform.h"

struct OrvVixAmpAudioProcessorEditor::PresetImpl::ScopedOperation
{
    explicit ScopedOperation (OrvVixAmpAudioProcessorEditor& e) : editor (e) { editor.presetOperationInProgress = true; }
    ~ScopedOperation() { editor.presetOperationInProgress = false; }
    OrvVixAmpAudioProcessorEditor& editor;
};

OrvVixAmpAudioProcessorEditor::PresetImpl::PresetImpl (OrvVixAmpAudioProcessorEditor& e, OrvVixAmpAudioProcessor& p)
    : editor (&e), processor (&p)
{
}

juce::File OrvVixAmpAudioProcessorEditor::PresetImpl::getPresetRoot() const
{
    return processor->getPresetRootFolder();
}

juce::File OrvVixAmpAudioProcessorEditor::PresetImpl::getFileForPreset (const juce::String& presetId) const
{
    return orvLAB::presets::presetFileForId (getPresetRoot(), presetId);
}

bool OrvVixAmpAudioProcessorEditor::PresetImpl::loadPreset (const juce::String& presetId)
{
    const auto file = getFileForPreset (presetId);
    if (file == juce::File())
        return false;
    {
        ScopedOperation operation (*editor);
        // The cab selectors re-select their slots here once the cab page shows them.
        if (! orvLAB::presets::loadPresetFile (*processor, file, orvLAB::presets::normalisePresetId (presetId)))
            return false;
    }
    if (onPresetApplied)
        onPresetApplied();
    return true;
}

bool OrvVixAmpAudioProcessorEditor::PresetImpl::savePreset (const juce::String& presetId, bool overwrite)
{
    ScopedOperation operation (*editor);
    return orvLAB::presets::savePreset (*processor, getPresetRoot(), presetId, overwrite,
                                        orvLAB::presets::userIrSlotsFromProcessor (*processor));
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
    juce::String id;
    bool modified = false;
    {
        const juce::ScopedLock lock (processor.getStateLock());
        id = processor.getCurrentPresetPath();
        modified = processor.isPresetModified();
    }
    if (id.isEmpty())
        id = "Factory/Default";
    if (id == lastShownPresetId && modified == lastShownPresetModified)
        return;
    lastShownPresetId = id;
    lastShownPresetModified = modified;
    if (presetController != nullptr)
        presetController->setCurrentPreset (id, modified);
}

void OrvVixAmpAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor)
        syncPresetDisplay();
}

void OrvVixAmpAudioProcessorEditor::checkDefaultPresetArrived()
{
    if (! waitingForDefaultPreset || presetController == nullptr || presetProvider == nullptr)
        return;
    const auto file = presetProvider->getPresetRoot().getChildFile ("Factory").getChildFile ("Default.orv");
    if (! file.existsAsFile())
        return;
    presetController->rescanAndKeepSelection();
    // The rescan clears the bar's modified mark: hand the processor's view over again.
    lastShownPresetId = {};
    syncPresetDisplay();
    waitingForDefaultPreset = false;
}

void OrvVixAmpAudioProcessorEditor::startPresetBarFlash()
{
    presetBarFlashStartMs = orv::platform::nowMs();
    if (presetController != nullptr)
        repaint (presetBarBounds());
}
