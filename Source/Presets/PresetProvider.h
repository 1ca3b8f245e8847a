// The preset controller's only way to files and the processor; the editor implements it.
// Message thread.
#pragma once

#include <juce_core/juce_core.h>

namespace orvLAB::presets
{
class Provider
{
public:
    virtual ~Provider() = default;
    virtual juce::File getPresetRoot() const = 0;
    // An empty File when the id is rejected.
    virtual juce::File getFileForPreset (const juce::String& presetId) const = 0;
    virtual bool loadPreset (const juce::String& presetId) = 0;
    virtual bool savePreset (const juce::String& presetId, bool overwrite) = 0;
    virtual bool deletePreset (const juce::String& presetId) = 0;
    virtual bool isFactoryPreset (const juce::String& presetId) const = 0;
};
} // namespace orvLAB::presets
