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

// Runs the message loop until the condition holds or the timeout passes; a loaded machine
// can delay timers far beyond their period, so tests wait for what they need, not for a time.
template <typename Condition>
inline bool pumpUntil (Condition&& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

// Waits for the processor's first timer tick (shipped presets, default preset), then lets
// the change messages it posted go out.
inline bool waitForFirstTick (const OrvVixAmpAudioProcessor& p)
{
    const bool ticked = pumpUntil ([&] { return p.hasRunFirstTick(); });
    pumpMessages (30);
    return ticked;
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

// Runs the built orvvix-cli with the given arguments; collects its standard output.
struct CliRun
{
    int exitCode = -1;
    juce::String out;
};
CliRun runCli (const juce::StringArray& args, int timeoutMs = 120000);
// Runs any program (the command's first item) the same way, with its standard error too
// when asked.
CliRun runProgram (const juce::StringArray& command, bool withStdErr, int timeoutMs = 120000);

// A processor with no parameters and no sound, to own a second parameter tree in a test.
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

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
