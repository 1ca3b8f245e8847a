/*
 * Builds the fixture the standalone tests share: a plug-in holder on fake audio devices, with
 * settings in memory and takes written to a temporary folder. The constructor seeds the settings,
 * creates the holder, collects its reports in two lists and, for a live rig, unmutes the input and
 * waits until the audio side has seen it. What happens asynchronously is awaited by running the
 * message loop in pumpUntil, so the helpers belong on the message thread.
 */
#include "StandaloneTestRig.h"

#include "Processor/PluginProcessor.h"
#include "Standalone/StandaloneApplication.h"

namespace standalonetest
{
juce::AudioDeviceManager::AudioDeviceSetup preferredSetup()
{
    return juce::orvvix_standalone::makePreferredSetup();
}

bool pumpUntil (std::function<bool()> done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is tested before the clock, so one that already holds gives true without any
    // pumping.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        testutil::pumpMessages (5);
    }
    return true;
}

WavInfo readWav (const juce::File& file)
{
    WavInfo info;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return info;
    info.valid = true;
    info.channels = (int) reader->numChannels;
    info.bits = (int) reader->bitsPerSample;
    info.rate = reader->sampleRate;
    info.floatingPoint = reader->usesFloatingPointData;
    info.metadata = reader->metadataValues;
    info.samples.setSize (info.channels, (int) reader->lengthInSamples);
    reader->read (&info.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return info;
}

juce::String freshStateBase64()
{
    static const juce::String state = []
    {
        OrvVixAmpAudioProcessor fresh;
        juce::MemoryBlock data;
        fresh.getStateInformation (data);
        return data.toBase64Encoding();
    }();
    return state;
}

Rig::Rig (std::vector<fakeaudio::TypeSpec> specs, bool live)
    : folder (testutil::makeUniqueTempFolder ("orvvix-takes"))
{
    // A stored state keeps the processor's first tick from loading the default preset
    // in the middle of a test.
    settings.setValue ("filterState", freshStateBase64());
    const auto setup = preferredSetup();
    holder = std::make_unique<Holder> (&settings, false, juce::String(), &setup,
                                       juce::Array<Holder::PluginInOuts> { Holder::PluginInOuts { 1, 2 } }, false,
                                       fakeaudio::types (std::move (specs)));
    holder->onRecordingError = [this] (const juce::String& e) { errors.add (e); };
    holder->onRecordingFinished = [this] (int n) { finished.add (n); };
    if (live)
    {
        // shouldMuteInput is a juce::Value, whose listeners are told through the message loop; the
        // muteInput flag therefore follows later and has to be awaited.
        holder->shouldMuteInput = false;
        pumpUntil ([this] { return ! holder->muteInput.load(); });
    }
}

Rig::~Rig()
{
    holder = nullptr;
    testutil::pumpMessages (20); // reports posted by the holder's last take reach this rig
    folder.deleteRecursively();
}

juce::AudioProcessorValueTreeState& Rig::tree()
{
    return static_cast<OrvVixAmpAudioProcessor&> (*h().processor).getValueTreeState();
}

float Rig::safeMode()
{
    return tree().getRawParameterValue ("safeMode")->load();
}

void Rig::setSafeMode (bool on)
{
    tree().getParameter ("safeMode")->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

void Rig::stopAndWait()
{
    // Counted before the stop, so reports of earlier takes don't end the wait: with one on the
    // lists already, it waits for the second, be it an error or a saved take.
    const int reports = errors.size() + finished.size();
    holder->stopRecording (true, {});
    pumpUntil ([&] { return errors.size() + finished.size() > reports && ! (bool) holder->recording.getValue(); });
}
} // namespace standalonetest
