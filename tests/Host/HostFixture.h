// Loads the built orvVIX.vst3 through JUCE's VST3 hosting.
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{
// The bundle folder is three levels above the binary (orvVIX.vst3/Contents/<arch>/orvVIX.so).
inline juce::File bundle()
{
    return juce::File (ORV_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

inline std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512, juce::String* error = nullptr)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    if (found.isEmpty())
        return {};
    juce::String message;
    auto instance = format.createInstanceFromDescription (*found[0], rate, block, message);
    if (error != nullptr)
        *error = message;
    return instance;
}
} // namespace host
