// A device type for tests, added through AudioDeviceManager::addAudioDeviceType: devices
// with chosen channel names, rates and buffer sizes. A test drives the callback itself
// (`process`, on the calling thread) or lets the device run its own audio thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace fakeaudio
{
struct DeviceSpec
{
    juce::StringArray inputs { "In 1", "In 2" };
    juce::StringArray outputs { "Out 1", "Out 2" };
    juce::Array<double> rates { 48000.0 };
    juce::Array<int> bufferSizes { 64, 128, 256, 512 };
    int defaultBufferSize = 256;
    // Inputs the device turns on whatever it is asked, for its first `forcedInputOpens` opens
    // (-1: every open), as JACK does for connections made elsewhere and ALSA hardware with a
    // minimum channel count.
    juce::BigInteger forcedInputs;
    int forcedInputOpens = 0;
    // Shared by every device made from this spec: opens so far, and what open() answers
    // (a device held by another program).
    std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>> (0);
    std::shared_ptr<juce::String> openError = std::make_shared<juce::String>();
};

struct TypeSpec
{
    juce::String name = "Fake ASIO";
    juce::StringArray devices { "Device 1" };
    bool separateInputsAndOutputs = false;
    int defaultDevice = 0;
    DeviceSpec device;
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& name, const juce::String& type, DeviceSpec s)
        : juce::AudioIODevice (name, type), spec (std::move (s)) {}
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return spec.outputs; }
    juce::StringArray getInputChannelNames() override { return spec.inputs; }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.defaultBufferSize; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        close();
        const int earlierOpens = (*spec.opens)++;
        if (spec.openError->isNotEmpty())
            return *spec.openError;
        activeIns = ins;
        if (spec.forcedInputOpens < 0 || earlierOpens < spec.forcedInputOpens)
            activeIns |= spec.forcedInputs;
        activeIns.setRange (spec.inputs.size(), juce::jmax (0, activeIns.getHighestBit() + 1 - spec.inputs.size()), false);
        activeOuts = outs;
        activeOuts.setRange (spec.outputs.size(), juce::jmax (0, outs.getHighestBit() + 1 - spec.outputs.size()), false);
        sampleRate = rate > 0 ? rate : spec.rates[0];
        bufferSize = size > 0 ? size : spec.defaultBufferSize;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr || ! opened)
            return;
        cb->audioDeviceAboutToStart (this);
        callback = cb;
    }
    void stop() override
    {
        stopThread();
        if (auto* cb = callback.exchange (nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // One block through the callback on the calling thread; `input` gives sample i of
    // active input channel c (default silence). Returns the output samples, per channel.
    std::vector<std::vector<float>> process (int numSamples, std::function<float (int c, int i)> input = {})
    {
        const int numIns = activeIns.countNumberOfSetBits();
        const int numOuts = activeOuts.countNumberOfSetBits();
        juce::AudioBuffer<float> in (juce::jmax (1, numIns), numSamples), out (juce::jmax (1, numOuts), numSamples);
        in.clear();
        out.clear();
        if (input)
            for (int c = 0; c < numIns; ++c)
                for (int i = 0; i < numSamples; ++i)
                    in.setSample (c, i, input (c, i));
        if (auto* cb = callback.load())
        {
            juce::AudioIODeviceCallbackContext context;
            cb->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numIns, out.getArrayOfWritePointers(),
                                                  numOuts, numSamples, context);
        }
        std::vector<std::vector<float>> result ((size_t) numOuts);
        for (int c = 0; c < numOuts; ++c)
            result[(size_t) c].assign (out.getReadPointer (c), out.getReadPointer (c) + numSamples);
        return result;
    }

    // Runs blocks of the current buffer size on an audio thread of its own until stopped;
    // `eachBlock` (optional) runs on that thread around every callback.
    void startThread (std::function<void (std::function<void()>)> aroundBlock = {})
    {
        stopThread();
        running = true;
        audioThread = std::thread ([this, aroundBlock]
        {
            const int numIns = activeIns.countNumberOfSetBits();
            const int numOuts = activeOuts.countNumberOfSetBits();
            juce::AudioBuffer<float> in (juce::jmax (1, numIns), bufferSize), out (juce::jmax (1, numOuts), bufferSize);
            juce::AudioIODeviceCallbackContext context;
            int phase = 0;
            while (running.load())
            {
                for (int c = 0; c < numIns; ++c)
                    for (int i = 0; i < bufferSize; ++i)
                        in.setSample (c, i, 0.25f * std::sin (0.05f * (float) (phase + i)));
                phase += bufferSize;
                auto block = [&]
                {
                    if (auto* cb = callback.load())
                        cb->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numIns,
                                                              out.getArrayOfWritePointers(), numOuts, bufferSize, context);
                };
                if (aroundBlock)
                    aroundBlock (block);
                else
                    block();
                ++blocksRun;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }
    void stopThread()
    {
        running = false;
        if (audioThread.joinable())
            audioThread.join();
    }

    // As JACK after its server went away: the callback hears audioDeviceStopped on another
    // thread and the device stays current, closed, at rate 0.
    void simulateServerShutdown()
    {
        stopThread();
        std::thread ([this]
        {
            if (auto* cb = callback.exchange (nullptr))
                cb->audioDeviceStopped();
        }).join();
        opened = false;
        sampleRate = 0;
    }

    DeviceSpec spec;
    std::atomic<int> blocksRun { 0 };

private:
    juce::BigInteger activeIns, activeOuts;
    double sampleRate = 0;
    int bufferSize = 0;
    bool opened = false;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> running { false };
    std::thread audioThread;
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (TypeSpec s) : juce::AudioIODeviceType (s.name), spec (std::move (s)) {}

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames (bool) const override { return spec.devices; }
    int getDefaultDeviceIndex (bool) const override { return spec.defaultDevice; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? spec.devices.indexOf (d->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return spec.separateInputsAndOutputs; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        const auto name = output.isNotEmpty() ? output : input;
        if (! spec.devices.contains (name))
            return nullptr;
        return new FakeDevice (name, getTypeName(), spec.device);
    }

    TypeSpec spec;
    int scans = 0;
};

inline std::function<void (juce::AudioDeviceManager&)> types (std::vector<TypeSpec> specs)
{
    return [specs] (juce::AudioDeviceManager& dm)
    {
        for (const auto& s : specs)
            dm.addAudioDeviceType (std::make_unique<FakeDeviceType> (s));
    };
}

inline FakeDevice* current (juce::AudioDeviceManager& dm)
{
    return dynamic_cast<FakeDevice*> (dm.getCurrentAudioDevice());
}
} // namespace fakeaudio
