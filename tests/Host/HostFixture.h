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
// Loaded, and past the plug-in's first timer tick, which loads the default preset unless a
// state was restored before it (so that settings made now are not replaced later). The
// default preset is known by its limiter, which is on there and off in the layout.
inline std::unique_ptr<juce::AudioPluginInstance> loadSettled (double rate = 48000.0, int block = 512,
                                                               juce::String* error = nullptr)
{
    auto instance = load (rate, block, error);
    if (instance == nullptr)
        return instance;
    juce::AudioProcessorParameter* limiter = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (100) == "Limiter")
            limiter = p;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (limiter != nullptr && limiter->getValue() < 0.5f && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    if (limiter == nullptr || limiter->getValue() < 0.5f)
    {
        if (error != nullptr)
            *error = "the default preset never loaded";
        return {};
    }
    return instance;
}
} // namespace host
