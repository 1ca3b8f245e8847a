// A plug-in holder on fake devices with an in-memory settings set and a recordings folder.
#pragma once

#include "FakeAudioDevice.h"
#include "TestHelpers.h"

#include "Standalone/StandalonePluginHolder.h"

#include <functional>

namespace standalonetest
{
using Holder = juce::orvvix_standalone::OrvStandalonePluginHolder;

// The set-up the application starts from: one input channel, the outputs left to JUCE.
juce::AudioDeviceManager::AudioDeviceSetup preferredSetup();

// Runs the message loop until `done` holds or the time is up; true when it held.
bool pumpUntil (std::function<bool()> done, int timeoutMs = 5000);

// A fresh processor's state, as "filterState" holds it.
juce::String freshStateBase64();

struct WavInfo
{
    bool valid = false;
    int channels = 0;
    int bits = 0;
    double rate = 0;
    bool floatingPoint = true;
    juce::StringPairArray metadata;
    juce::AudioBuffer<float> samples;
};
WavInfo readWav (const juce::File& file);

struct Rig
{
    explicit Rig (std::vector<fakeaudio::TypeSpec> specs = { fakeaudio::TypeSpec() }, bool live = true);
    ~Rig();

    // The holder, also after a window took it over (`lent`).
    Holder& h() { return holder != nullptr ? *holder : *lent; }
    fakeaudio::FakeDevice* device() { return fakeaudio::current (h().deviceManager); }
    juce::AudioProcessorValueTreeState& tree();
    float safeMode();
    void setSafeMode (bool on);
    juce::String start() { return holder->startRecording (folder); }
    // Ends the take with STOP and waits for its report.
    void stopAndWait();

    juce::PropertySet settings;
    juce::File folder;
    std::unique_ptr<Holder> holder;
    Holder* lent = nullptr;
    juce::StringArray errors;
    juce::Array<int> finished;
};
} // namespace standalonetest
