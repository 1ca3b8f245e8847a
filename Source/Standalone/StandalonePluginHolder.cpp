/*
 * Runs one audio processor against the system's audio and MIDI devices and keeps its settings. The
 * constructor builds the processor, opens the devices, restores the stored state and only then
 * hands the processor to the player. Device callbacks pass through this class before the player,
 * so it can replace the input with silence and copy input and output to the take writers. The
 * audio thread sees the mute switch and the writers through atomics.
 */
#include "Standalone/StandalonePluginHolder.h"

#include "Processor/PluginProcessor.h"

namespace juce::orvvix_standalone
{
namespace
{
constexpr double initialSampleRate = 44100.0;
constexpr int initialBlockSize = 512;
constexpr int midiPollIntervalMs = 500;
// Muted blocks longer than the device's buffer run through the player in pieces of at most
// the buffer's length; pointer arrays for that live on the stack.
constexpr int maxMutedPieceChannels = 64;
} // namespace

OrvStandalonePluginHolder::OrvStandalonePluginHolder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                                      const juce::String& preferredDefaultDeviceName,
                                                      const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                      const juce::Array<PluginInOuts>& channels,
                                                      bool shouldAutoOpenMidiDevices,
                                                      std::function<void (juce::AudioDeviceManager&)> addDeviceTypes)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (shouldAutoOpenMidiDevices)
{
    recording = false;
    // The listener is registered before the first change, and muteInput starts as true, so the
    // audio thread stays muted until a stored LIVE is delivered.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;
    recorderThread.startThread();

    createPlugin();

    const int inChannels = channelConfiguration.size() > 0 ? channelConfiguration[0].numIns
                                                            : processor->getMainBusNumInputChannels();
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    if (addDeviceTypes)
        addDeviceTypes (deviceManager);

    init (inChannels > 0, preferredDefaultDeviceName);
}

// The take ends first, because removing the audio callback calls audioDeviceStopped, which would
// end a running take with an error message. The processor is deleted only after the callbacks are
// gone and the player has let go of it. The -1 waits for the writer thread without a time limit.
OrvStandalonePluginHolder::~OrvStandalonePluginHolder()
{
    stopTimer();
    stopRecording (false, {});
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
    stopPlaying();
    processor = nullptr;
    recorderThread.stopThread (-1);
    masterReference.clear();
}

void OrvStandalonePluginHolder::createPlugin()
{
    // The AudioProcessor constructor reads this static setting, so it is set just around the
    // construction and put back for later processors.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<OrvVixAmpAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (initialSampleRate, initialBlockSize);
    // True for, say, 2 in and 2 out, where a microphone could pick up the speakers; the settings
    // panel shows its mute button only then.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

// The callbacks are registered before a device opens, so they hear of its start too. The player
// receives the processor when the stored state is already in it; until then it has nothing to run.
void OrvStandalonePluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);
    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, options.get());
    reloadPluginState();
    startPlaying();
    if (autoOpenMidiDevices)
        startTimer (midiPollIntervalMs);
}

void OrvStandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput,
                                                        const juce::String& preferredDefaultDeviceName,
                                                        const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;
    if (settings != nullptr)
    {
        savedState = settings->getXmlValue ("audioSetup");
        storedDeviceSetup = savedState != nullptr ? std::make_unique<juce::XmlElement> (*savedState) : nullptr;
        shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", true));
    }

    // A MIDI effect may have no audio channels, but the player runs from the audio callback, so 0
    // in and 0 out becomes one output to get a device opened.
    const int inputs = getNumInputChannels();
    int outputs = getNumOutputChannels();
    if (inputs == 0 && outputs == 0 && processor->isMidiEffect())
        outputs = 1;

    // The true lets JUCE fall back to a default device when the saved one fails to open, which is
    // why a stored LIVE needs checking afterwards.
    deviceManager.initialise (enableAudioInput ? inputs : 0, outputs, savedState.get(), true,
                              preferredDefaultDeviceName, preferredSetupOptions);
}

// This can turn the mute on but not off. If the stored set-up names one input and another was
// opened instead, if nothing was stored, or if no device is open, LIVE becomes muted.
void OrvStandalonePluginHolder::muteUnlessStoredDevicesOpened()
{
    if (! (bool) shouldMuteInput.getValue())
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        const auto setup = deviceManager.getAudioDeviceSetup();
        const bool same = storedDeviceSetup != nullptr && device != nullptr && device->isOpen()
                          && storedDeviceSetup->hasTagName ("DEVICESETUP")
                          && storedDeviceSetup->getStringAttribute ("deviceType") == deviceManager.getCurrentAudioDeviceType()
                          && storedDeviceSetup->getStringAttribute ("audioOutputDeviceName") == setup.outputDeviceName
                          && storedDeviceSetup->getStringAttribute ("audioInputDeviceName") == setup.inputDeviceName;
        if (! same)
            shouldMuteInput = true; // a different device may feed back into the speakers
    }
}

void OrvStandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;
    // createStateXml gives null while no settings were explicitly chosen; the next start then
    // finds no stored set-up.
    auto xml = deviceManager.createStateXml();
    settings->setValue ("audioSetup", xml.get());
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

void OrvStandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue ("filterState", data.toBase64Encoding());
}

void OrvStandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr)
        return;
    juce::MemoryBlock data;
    if (data.fromBase64Encoding (settings->getValue ("filterState")) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void OrvStandalonePluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
}

void OrvStandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

// A configured layout wins over the processor's buses, and only its first entry counts: with {1,
// 2} this gives 1 even for a stereo processor. Without a processor the count is 0, so createPlugin
// must come first.
int OrvStandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numIns : processor->getMainBusNumInputChannels();
}

int OrvStandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numOuts : processor->getMainBusNumOutputChannels();
}

// Audio thread, under the device manager's callback lock: stopRecording swaps the writers
// under the same lock, so the two read here stay valid for the whole call.
void OrvStandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                  int numInputChannels,
                                                                  float* const* outputChannelData,
                                                                  int numOutputChannels, int numSamples,
                                                                  const juce::AudioIODeviceCallbackContext& context)
{
    TakeFileWriter* di = nullptr;
    TakeFileWriter* amp = nullptr;
    if (isRecording.load() && numSamples > 0)
    {
        di = activeDiWriter.load();
        amp = activeAmpWriter.load();
        // A block goes into both files or into neither.
        if (di == nullptr || amp == nullptr || ! di->hasRoomFor (numSamples) || ! amp->hasRoomFor (numSamples))
        {
            // A missing writer is not a dropped block; a full queue is. If one file has room for
            // 512 samples and the other has not, both skip the block and stay equally long.
            if (di != nullptr && amp != nullptr)
                droppedBlocks.fetch_add (1);
            di = amp = nullptr;
        }
    }

    // Taken before the player runs and from the device's own input, so the mute does not silence
    // this file.
    if (di != nullptr)
        di->push (inputChannelData, numInputChannels, numSamples);

    if (muteInput.load())
        runPlayerMuted (numInputChannels, outputChannelData, numOutputChannels, numSamples, context);
    else
        player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                 numOutputChannels, numSamples, context);

    if (amp != nullptr)
        amp->push (outputChannelData, numOutputChannels, numSamples);
}

// Runs the processor on silence, so it keeps producing output while muted. Needs emptyBuffer as
// sized by audioDeviceAboutToStart, since the player reads numInputChannels pointers from it.
void OrvStandalonePluginHolder::runPlayerMuted (int numInputChannels, float* const* outputChannelData,
                                                int numOutputChannels, int numSamples,
                                                const juce::AudioIODeviceCallbackContext& context)
{
    emptyBuffer.clear();
    const int piece = emptyBuffer.getNumSamples();
    if (numSamples <= piece || emptyBuffer.getNumChannels() == 0)
    {
        player.audioDeviceIOCallbackWithContext (emptyBuffer.getArrayOfReadPointers(), numInputChannels,
                                                 outputChannelData, numOutputChannels, numSamples, context);
        return;
    }

    // The silence buffer is shorter than this block: feed the player in pieces.
    if (piece <= 0 || numOutputChannels > maxMutedPieceChannels)
    {
        // The player is not run here, so the outputs are cleared; stale samples left in them could
        // be heard.
        for (int c = 0; c < numOutputChannels; ++c)
            if (outputChannelData[c] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);
        return;
    }
    float* outputs[maxMutedPieceChannels] = {};
    // With a 512 sample buffer and a block of 1200, the pieces are 512, 512 and 176 long at
    // offsets 0, 512 and 1024. Null outputs stay null, as adding an offset would hide them from
    // the player.
    for (int offset = 0; offset < numSamples; offset += piece)
    {
        const int length = juce::jmin (piece, numSamples - offset);
        for (int c = 0; c < numOutputChannels; ++c)
            outputs[c] = outputChannelData[c] != nullptr ? outputChannelData[c] + offset : nullptr;
        player.audioDeviceIOCallbackWithContext (emptyBuffer.getArrayOfReadPointers(), numInputChannels, outputs,
                                                 numOutputChannels, length, context);
    }
}

// Called before a device's first callback, so the silence buffer is allocated here and not while
// audio runs. setSize need not leave zeros behind, hence the clear.
void OrvStandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const int channels = device->getActiveInputChannels().countNumberOfSetBits();
    const int samples = device->getCurrentBufferSizeSamples();
    if (emptyBuffer.getNumChannels() != channels || emptyBuffer.getNumSamples() != samples)
        emptyBuffer.setSize (channels, samples);
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

// May run on a device's own thread (JACK calls it from its shutdown callback).
void OrvStandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);

    if (isRecording.load())
        stopRecording (true, "Recording stopped because the active audio device became unavailable.");
}

// Value listeners are told asynchronously on the message thread, so the audio thread keeps the old
// mute state until this runs.
void OrvStandalonePluginHolder::valueChanged (juce::Value& value)
{
    muteInput.store ((bool) value.getValue());
}

// Only differences are acted on. From A, B to B, C it disables A, enables C and leaves B alone, so
// an input switched off by hand stays off while it is plugged in. The list starts empty, so the
// first tick enables the inputs already present.
void OrvStandalonePluginHolder::timerCallback()
{
    const auto devices = juce::MidiInput::getAvailableDevices();
    if (devices == lastMidiDevices)
        return;
    // Otherwise the manager would still count the input as enabled, and enabling it on its return
    // would do nothing.
    for (auto& old : lastMidiDevices)
        if (! devices.contains (old))
            deviceManager.setMidiInputDeviceEnabled (old.identifier, false);
    for (auto& device : devices)
        if (! lastMidiDevices.contains (device))
            deviceManager.setMidiInputDeviceEnabled (device.identifier, true);
    lastMidiDevices = devices;
}
} // namespace juce::orvvix_standalone
