// The editor's preset provider: preset ids map to files under the processor's preset root;
// a load applies the file to the processor and then runs the editor's post-load hook.
// Message thread.
#pragma once

#include "Presets/PresetProvider.h"
#include "UI/PluginEditor.h"

class OrvVixAmpAudioProcessorEditor::PresetImpl : public orvLAB::presets::Provider
{
public:
    PresetImpl (OrvVixAmpAudioProcessorEditor& editor, OrvVixAmpAudioProcessor& processor);

    juce::File getPresetRoot() const override;
    juce::File getFileForPreset (const juce::String& presetId) const override;
    bool loadPreset (const juce::String& presetId) override;
    bool savePreset (const juce::String& presetId, bool overwrite) override;
    bool deletePreset (const juce::String& presetId) override;
    bool isFactoryPreset (const juce::String& presetId) const override;

    void setOnPresetApplied (std::function<void()> hook) { onPresetApplied = std::move (hook); }
    bool isInsideUserFolder (const juce::File& file) const;

private:
    // Sets the editor's presetOperationInProgress for the length of one operation.
    struct ScopedOperation;

    OrvVixAmpAudioProcessorEditor* editor;
    OrvVixAmpAudioProcessor* processor;
    std::function<void()> onPresetApplied;
};
