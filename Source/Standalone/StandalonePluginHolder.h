// The standalone program's engine room: the one processor, the audio device manager, the
// player that runs the processor from the device callback, the input mute switch, the
// device and plug-in state in the settings file, and the take recorder (TakeRecorder.cpp).
// Everything runs on the message thread except the device callbacks and the writer thread.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "Standalone/TakeFileWriter.h"

#include <atomic>
#include <functional>
#include <memory>

namespace juce::orvvix_standalone
{
class OrvStandalonePluginHolder : private juce::AudioIODeviceCallback,
                                  private juce::Timer,
                                  private juce::Value::Listener
{
public:
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    // `addDeviceTypes` runs before the devices are opened; tests give fake device types
    // through it (the real ones are then not created).
    OrvStandalonePluginHolder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                               const juce::String& preferredDefaultDeviceName,
                               const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                               const juce::Array<PluginInOuts>& channels, bool shouldAutoOpenMidiDevices,
                               std::function<void (juce::AudioDeviceManager&)> addDeviceTypes = {});
    ~OrvStandalonePluginHolder() override;

    void createPlugin();
    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                 const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void saveAudioDeviceState();
    void savePluginState();
    void reloadPluginState();
    void startPlaying();
    void stopPlaying();
    // Start-up, after the device set-up was normalised: a stored LIVE holds only when the
    // driver type and devices of the stored "audioSetup" are the ones now open.
    void muteUnlessStoredDevicesOpened();
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    // ---- Take recorder (message thread) ---------------------------------------------------
    // Empty when a take started or one runs already, else why it refused.
    juce::String startRecording (const juce::File& folder);
    // Also from the thread on which the device manager stops a device.
    void stopRecording (bool restoreLimiter, const juce::String& message);
    bool isTakeRunning() const noexcept { return isRecording.load(); }
    static int findNextRecordingNumber (const juce::File& folder, int first = 1);
    static juce::File takeFile (const juce::File& folder, int number, bool amp);

    std::function<void (const juce::String&)> onRecordingError;
    std::function<void (int)> onRecordingFinished;

    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    juce::Value shouldMuteInput;
    juce::Value recording;
    juce::AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices = false;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;
    juce::Array<juce::MidiDeviceInfo> lastMidiDevices;

    // The "audioSetup" read at start-up (null when there was none).
    std::unique_ptr<juce::XmlElement> storedDeviceSetup;

    // Tests: runs after a take number was chosen and before its files are created.
    std::function<void (int)> onTakeNumberChosenForTest;

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void timerCallback() override;
    void valueChanged (juce::Value& value) override;

    void runPlayerMuted (int numInputChannels, float* const* outputChannelData, int numOutputChannels,
                         int numSamples, const juce::AudioIODeviceCallbackContext& context);

    // Recorder internals (TakeRecorder.cpp).
    juce::String openTakeFiles (const juce::File& folder, double sampleRate, int diChannels, int ampChannels);
    juce::String openRecordingWriter (const juce::File& file, double sampleRate, int channels,
                                      std::unique_ptr<TakeFileWriter>& owner, std::atomic<TakeFileWriter*>& active,
                                      TakeFileWriter::OpenResult& result);
    void setSafeModeParameter (bool on);
    void restoreSafeModeAfterTake();
    void postRecordingState (bool value);
    void reportTakeProblem();
    juce::String takeEndMessage (const juce::String& message, const juce::String& writeError, bool dropped) const;

    juce::TimeSliceThread recorderThread { "orvVIX Recorder Writer" };
    std::unique_ptr<TakeFileWriter> diWriter;
    std::unique_ptr<TakeFileWriter> ampWriter;
    std::atomic<TakeFileWriter*> activeDiWriter { nullptr };
    std::atomic<TakeFileWriter*> activeAmpWriter { nullptr };
    std::atomic<bool> isRecording { false };
    juce::File diFile;
    juce::File ampFile;
    std::atomic<bool> safeModeForcedForTake { false };
    int takeNumber = 0;
    // Blocks that found a queue full and went into neither file; a take with any ends as an error.
    std::atomic<int> droppedBlocks { 0 };
    std::atomic<bool> takeProblemPosted { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrvStandalonePluginHolder)
    JUCE_DECLARE_NON_COPYABLE (OrvStandalonePluginHolder)
};
} // namespace juce::orvvix_standalone
