// The editor's preset provider: preset ids map to files under the preset root; a load
// applies the file as a host restore would, re-selects the cab page's slots, runs the
// editor's post-load hook and commits the id; a save writes the state with the cab slots'
// choices; a delete removes a user preset. Message thread.
#pragma once

#include "Presets/CabSlotSelector.h"
#include "Presets/PresetProvider.h"
#include "UI/PluginEditor.h"

#include <functional>

class OrvVixAmpAudioProcessorEditor::PresetImpl : public orvLAB::presets::Provider
{
public:
    PresetImpl (OrvVixAmpAudioProcessorEditor& editor, OrvVixAmpAudioProcessor& processor);
    ~PresetImpl() override;

    juce::File getPresetRoot() const override;
    juce::File getFileForPreset (const juce::String& presetId) const override;
    bool loadPreset (const juce::String& presetId) override;
    bool savePreset (const juce::String& presetId, bool overwrite) override;
    bool deletePreset (const juce::String& presetId) override;
    bool isFactoryPreset (const juce::String& presetId) const override;

    void setOnPresetApplied (std::function<void()> hook) { onPresetApplied = std::move (hook); }
    bool isInsideUserFolder (const juce::File& file) const;

    // The selector of cab slot 1 or 2 (null when there is none). By default the editor's cab
    // page; tests put doubles here. A slot without a selector is saved as the processor plays
    // it and is not re-selected after a load.
    using CabSelectorLookup = std::function<orvLAB::presets::CabSlotSelector* (int slot)>;
    void setCabSelectorLookup (CabSelectorLookup lookup) { cabSelectors = std::move (lookup); }

private:
    // Sets the editor's presetOperationInProgress for the length of one operation.
    struct ScopedOperation;

    orvLAB::presets::CabSlotSelector* selectorFor (int slot);
    void reselectCabSlots();

    OrvVixAmpAudioProcessorEditor* editor;
    OrvVixAmpAudioProcessor* processor;
    std::function<void()> onPresetApplied;
    CabSelectorLookup cabSelectors;
};
