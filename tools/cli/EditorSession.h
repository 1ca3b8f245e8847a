// What snapshot and editor-bench share: a processor in a temporary data folder (the shipped
// presets installed there, never in the user's), prepared at 48 kHz / 512, fed on its own
// thread in real time the way a host's audio callback feeds it.
#pragma once

#include "CliCommon.h"

#include <atomic>
#include <thread>

namespace cli
{
class EditorSession
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // Applies the settings through a state restore, as a host would, so the processor's first
    // tick keeps them instead of loading the default preset.
    explicit EditorSession (const SettingsOptions& settings);
    ~EditorSession();

    OrvVixAmpAudioProcessor& processor() { return *proc; }

    // Processes `seconds` of input on the calling thread, as fast as it goes.
    void feed (double seconds);
    // Starts or stops a thread that processes blocks at the real-time rate.
    void startRealTimeFeed();
    void stopRealTimeFeed();

    // A steady A2 instead of the phrase (the tuner's reading).
    bool steadyTone = false;

private:
    void processNextBlock();

    juce::File dataFolder;
    std::unique_ptr<OrvVixAmpAudioProcessor> proc;
    juce::AudioBuffer<float> input, block;
    juce::int64 position = 0;
    std::thread feeder;
    std::atomic<bool> feeding { false };
};

int runSnapshot (Args& args);
int runEditorBench (Args& args);

// "amp", "pedals", "cab", "rack": the page index; -1 for anything else.
int pageIndexForName (const std::string& name);
const char* pageNameForIndex (int index);
// The value of --page: its page index, or a usage error.
int nextPageArgument (Args& args);
} // namespace cli
