// Small helpers shared by the tests.
#pragma once

#include <juce_events/juce_events.h>

#include "Processor/PluginProcessor.h"

namespace testutil
{
// Runs the message loop for the given time (timers, async updates, change messages).
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline juce::RangedAudioParameter* param (OrvVixAmpAudioProcessor& p, const juce::String& id)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p.getValueTreeState().getParameter (id));
}

// Sets a parameter by its plain value, as a host would (normalised, notifying).
inline void setPlain (OrvVixAmpAudioProcessor& p, const juce::String& id, float plain)
{
    auto* r = param (p, id);
    r->setValueNotifyingHost (r->convertTo0to1 (plain));
}

// Prepares as a host does: the rate and block size first, then prepareToPlay.
inline void prepare (juce::AudioProcessor& p, double rate, int block)
{
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

// A new, empty folder under the system's temporary directory whose name no other test
// process can pick at the same time (CTest runs tests in parallel processes).
juce::File makeUniqueTempFolder (const juce::String& prefix);

// A temporary application-data folder for one test.
struct ScopedAppDataFolder
{
    ScopedAppDataFolder();
    ~ScopedAppDataFolder();
    juce::File folder;
};
} // namespace testutil
