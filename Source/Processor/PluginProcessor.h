// OrvVixAmpAudioProcessor: the one object every deliverable creates per plug-in instance.
// It owns the parameter tree, the signal chain, the preset tracking and the hand-offs to
// the message thread. Audio-thread entry points never lock or allocate.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "DSP/AmpChannelChain.h"
#include "DSP/RackEffects.h"
#include "DSP/UnmudProcessor.h"
#include "DSP/UserIRBank.h"
#include "Processor/CabEq.h"
#include "Processor/MessageThreadPoller.h"
#include "Processor/ParameterSnapshot.h"
#include "Tuner/TunerEngine.h"
#include "Tuner/TunerHandoff.h"

#include <array>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class OrvVixAmpAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorValueTreeState::Listener,
                                public juce::ChangeBroadcaster,
                                public juce::AsyncUpdater,
                                public juce::Timer
{
public:
    OrvVixAmpAudioProcessor();
    ~OrvVixAmpAudioProcessor() override;

    // ---- juce::AudioProcessor -------------------------------------------------------------
    const juce::String getName() const override { return "orvVIX"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // The one program carries the current preset's name ("Default" when there is none):
    // hosts and validators expect a program to have a name.
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // ---- Parameters -----------------------------------------------------------------------
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameterTree; }
    const ParameterSnapshot& getSnapshot() const noexcept { return snapshot; }
    void readParameterSnapshot();

    // The seven change flags raised by parameterChanged and taken by the audio thread.
    enum class ChangeFlag
    {
        other,
        ampHighPass,
        tone,
        presenceDepth,
        cabRoom,
        cabEq,
        rack
    };
    static constexpr int numChangeFlags = 7;
    // Which flag a parameter ID raises.
    static ChangeFlag changeFlagForParameter (const juce::String& parameterID) noexcept;
    // Exchanges the flag with false; true when it was raised.
    bool takeChangeFlag (ChangeFlag flag) noexcept;
    bool isChangeFlagRaised (ChangeFlag flag) const noexcept;
    void raiseChangeFlag (ChangeFlag flag) noexcept;
    // Raises every flag except the amp high-pass one (restores and default preset load).
    void raiseAllRebuildFlags() noexcept;

    void armRebuildCountdown() noexcept { rebuildCountdown.store (16); }
    bool takeRebuildCountdownTick() noexcept;
    int getRebuildCountdown() const noexcept { return rebuildCountdown.load(); }

    // ---- Preset tracking ------------------------------------------------------------------
    void commitCurrentPreset (const juce::String& presetId);
    void updatePresetModified();
    void updateParameterModifiedBit (const juce::String& parameterID) noexcept;
    bool isPresetModified() const noexcept { return presetModified.load(); }
    juce::String getCurrentPresetPath() const;
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }
    int findTrackedParameter (const juce::String& parameterID) const noexcept;
    float getTrackedParameterValue (int index) const noexcept;
    juce::String captureStateSnapshot();
    juce::String currentUserIrSelectionText() const;
    void requestChangeMessage() noexcept;
    bool loadCleanBaseline (const juce::String& snapshotText);
    bool loadDefaultPresetOnce();
    void recomputeDifferenceMask();

    // ---- Host state and preset documents (ProcessorState.cpp, PresetDocument.cpp) ---------
    // setStateInformation's work; true when the document was accepted and applied.
    bool restoreState (const void* data, int sizeInBytes);
    bool wasHostStateRestored() const noexcept { return hostStateRestored.load(); }
    juce::String buildPresetDocument (juce::ValueTree state);
    bool parsePresetDocument (const void* data, int sizeInBytes, juce::ValueTree& result,
                              juce::String* reason = nullptr);
    juce::File getPresetRootFolder() const;
    static juce::String getShippedPresetBank (const juce::String& fileName);
    void installShippedPresetsNow();

    // The editor's last page (0..3), saved as "uiLastTab".
    int getLastTab() const noexcept { return lastTab.load(); }
    void setLastTab (int tab) noexcept { lastTab.store (juce::jlimit (0, 3, tab)); }

    // ---- User impulse responses (PresetTracking.cpp) --------------------------------------
    // Full paths and display names of the bank's entries, in bank order.
    juce::StringArray getUserIRBank() const;
    juce::StringArray getUserIRBankEntries() const;
    void setUserIRBank (std::vector<AmpCore::UserIRBank::IR>&& irs);
    // Slot 2 is cab slot 2, any other value cab slot 1; 0 means the built-in IR plays.
    int getUserCabIrIndex (int slot) const noexcept;
    void selectUserCabIr (int slot, int userIndex);
    void clearUserCabIr (int slot);
    AmpCore::UserIRBank& getUserIrBankStore() noexcept { return userIrBank; }
    const AmpCore::UserIRBank& getUserIRBankObject() const noexcept { return userIrBank; }
    AmpChannelChain& getChain (int index) noexcept { return index == 1 ? rightChain : leftChain; }
    const RackEffects& getRack() const noexcept { return rack; }
    const CabEq& getCabEq() const noexcept { return cabEq; }
    const UnmudProcessor& getUnmud (int index) const noexcept { return index == 1 ? unmudRight : unmudLeft; }

    // ---- Loader threads -------------------------------------------------------------------
    void addPendingTask (std::unique_ptr<std::thread> thread, std::shared_ptr<std::atomic<bool>> cancelFlag);
    // Message thread: how many handed-over threads wait to be joined at destruction.
    int getPendingTaskCount();

    // ---- Message thread -------------------------------------------------------------------
    void handleAsyncUpdate() override;
    void timerCallback() override;
    // True once the first 50 ms tick has installed the shipped presets and loaded the default.
    bool hasRunFirstTick() const noexcept { return firstTickDone.load(); }
    orvLAB::rt::MessageThreadPoller& getPoller() noexcept { return poller; }

    // ---- Tuner (message thread unless noted) ----------------------------------------------
    void startTuner();
    void stopTuner();
    void setTunerFastMode (bool shouldBeFast);
    void setTunerReference (float hz);
    float getTunerReference() const noexcept { return tunerReference; }
    bool isTunerFastMode() const noexcept { return tunerFastMode.load(); }
    // The overlay's reading access: a copy of the last record, taken under the slot's lock.
    TunerReadingRecord readTunerRecord() const { return tunerReadingSlot.read(); }
    TunerReadingSlot& getTunerReadingSlot() noexcept { return tunerReadingSlot; }
    // Audio thread: appends what fits to the tuner queue; never blocks or allocates.
    void pushTunerSamples (const float* samples, int count) noexcept;
    // Audio thread, once per block: while the tuner runs, pushes input channel 0 scaled by
    // "inputGain" (the host buffer is not changed).
    void feedTuner (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    // The "inputGain" value in dB as the linear factor of the tuner feed (0 at -100 dB or less).
    static float tunerFeedGain (float gainDb) noexcept;
    bool isTunerOpen() const;
    bool isTunerRunning() const noexcept { return tunerRunning.load(); }
    int getTunerQueueCapacity() const noexcept { return tunerQueueCapacity; }
    // Message thread, for inspection; null outside prepare .. release.
    TunerEngine* getTunerEngine() const noexcept { return tunerEngine.get(); }
    TunerInputQueue* getTunerQueue() const noexcept { return tunerQueue.get(); }

    // Processor-side fields the editor reads and writes.
    std::atomic<bool> tunerMuted { false };

    // ---- Output stage and meters (audio thread) --------------------------------------------
    // Zeroes non-finite samples and any beyond 32, clamps the rest to +-4.
    static void scrubBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void applySafetyLimiter (int numChannels, juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    static void updateMeters (std::atomic<float>& heldPeak, std::atomic<float>& meterLevel,
                              const juce::AudioBuffer<float>& buffer, double sampleRate, int numSamples,
                              float offsetDb) noexcept;
    static float meterLevelFromPeak (float peak) noexcept;
    void serviceAndDecayMeters();

    float getInputMeterLevel() const noexcept { return inputMeterLevel.load (std::memory_order_relaxed); }
    float getOutputMeterLevel() const noexcept { return outputMeterLevel.load (std::memory_order_relaxed); }
    float getInputPeakLevel() const noexcept { return inputPeakLevel.load (std::memory_order_relaxed); }
    float getOutputPeakLevel() const noexcept { return outputPeakLevel.load (std::memory_order_relaxed); }
    float getUnmudActivity() const noexcept { return unmudActivity.load (std::memory_order_relaxed); }
    juce::uint64 getProcessedSampleCount() const noexcept { return processedSampleCount.load(); }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    // Whether an output gain stage still glides towards its target.
    bool isOutputGainRamping() const noexcept { return outputGainStereo.isSmoothing() || outputGainMono.isSmoothing(); }

    // Called once per block core with the host buffer's length (0 on later sub-blocks);
    // tests observe the splitting through it.
    std::function<void (int numSamples, int hostBufferLength)> onBlockCoreForTest;
    // Called on the message thread before each cab engine is served (chain 0 left, 1 right).
    std::function<void (int chainIndex, int slot)> onCabServiceForTest;

private:
    void processBlockCore (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int hostBufferLength) noexcept;
    void runOutputStage (juce::AudioBuffer<float>& buffer, int numOutputs, int numSamples, bool dualMono) noexcept;
    // Both return whether they changed the block.
    bool applySafetyLimiterStage (juce::AudioBuffer<float>& buffer, int numOutputs, int numSamples) noexcept;
    bool applyTunerMuteRamp (juce::AudioBuffer<float>& buffer, int numOutputs, int numSamples) noexcept;
    void updateUnmudActivity (int numSamples, bool includeRightUnit, bool unmudOn) noexcept;
    void updateOutputGainRamps() noexcept;
    void updateUnmudSettings() noexcept;
    void updateRackParameters() noexcept;
    void runControlStep (bool first, int hostBufferLength, int numSamples, bool& rackPushed) noexcept;
    void followHostTempo (int length, bool pushToRack, bool& rackPushed) noexcept;
    void refreshSnapshot (bool reselectCabs) noexcept;
    // The stages of processBlockCore.
    void takeHostInput (juce::AudioBuffer<float>& buffer, int ins, int outs, int numSamples) noexcept;
    void processMonoPath (juce::AudioBuffer<float>& buffer, int numSamples, bool sumInputs, int outs, bool unmudOn,
                          bool rackActive) noexcept;
    void processMonoRack (juce::AudioBuffer<float>& buffer, int numSamples, int outs) noexcept;
    void processDualMonoPath (juce::AudioBuffer<float>& buffer, int numSamples, bool unmudOn, bool rackActive) noexcept;
    void processUnmud (int numSamples, UnmudProcessor& unit, float* channel) noexcept;
    bool anyCabEngineHasPendingWork() const noexcept;
    void serviceCabEngines();

    void cacheDirectParameterValues();
    void buildTrackedParameterTable();
    void publishPresetModified() noexcept;
    void stopPendingTasks();
    void prepareTuner (double sampleRate);
    void releaseTuner();
    void destroyTuner();
    void startTunerThreadLocked();

public:
    // Direct value references: resolved once in the constructor; null when absent.
    struct DirectValues
    {
        std::atomic<float>* inputGain = nullptr;
        std::atomic<float>* tabBypassPedals = nullptr;
        std::atomic<float>* tabBypassAmp = nullptr;
        std::atomic<float>* tabBypassCab = nullptr;
        std::atomic<float>* tabBypassSfx = nullptr;
        std::atomic<float>* unmudOn = nullptr;
        std::atomic<float>* unmudThresh = nullptr;
        std::atomic<float>* monoStereoMode = nullptr;
        std::atomic<float>* cabEqBypass = nullptr;
        std::atomic<float>* cabEqHPF = nullptr;
        std::atomic<float>* cabEqLPF = nullptr;
        std::array<std::atomic<float>*, 8> eqBands {}; // eq60 .. eq8k
        std::atomic<float>* ampCh1SagOn = nullptr;
        std::atomic<float>* ampCh2SagOn = nullptr;
        std::atomic<float>* ampCh1HPF = nullptr;
        std::atomic<float>* ampCh2HPF = nullptr;
        std::atomic<float>* ampCh1Output = nullptr;
        std::atomic<float>* ampCh2Output = nullptr;
        std::atomic<float>* cab1Index = nullptr;
        std::atomic<float>* cab2Index = nullptr;
        std::atomic<float>* cab1Delay = nullptr;
        std::atomic<float>* cab2Delay = nullptr;
        std::array<std::atomic<float>*, 10> delay {};  // the "delay" group in layout order
        std::array<std::atomic<float>*, 7> reverb {};  // the "reverb" group in layout order
        std::array<std::atomic<float>*, 5> chorus {};  // the "chorus" group in layout order

        int count() const noexcept;
    };
    const DirectValues& getDirectValues() const noexcept { return direct; }

private:
    // Members in declaration order (construction order matters: the tree and the poller
    // exist before anything that registers with them).
    juce::AudioProcessorValueTreeState parameterTree;
    orvLAB::rt::MessageThreadPoller poller;
    std::atomic<bool> hostStateRestored { false };
    std::atomic<bool> shippedPresetsInstalled { false };
    std::atomic<bool> defaultPresetLoaded { false };
    std::atomic<bool> firstTickDone { false };

    // Serialises whole-state replacements (host restores, the first-tick default preset),
    // so a restore on the host's thread can never be overtaken by the default preset.
    juce::CriticalSection stateApplyLock;
    juce::CriticalSection stateLock;
    juce::String currentPresetPath { "Factory/Default" };
    juce::String cleanSnapshot;
    bool cleanSnapshotValid = false;
    std::atomic<bool> presetModified { false };
    std::atomic<bool> suppressModifiedTracking { false };

    static constexpr int maxTrackedParameters = 128;
    std::array<juce::String, maxTrackedParameters> trackedParameterIds;
    std::array<juce::uint32, maxTrackedParameters> trackedParameterHashes {};
    std::array<juce::RangedAudioParameter*, maxTrackedParameters> trackedParameters {};
    // Written on the message thread by commits, read by bit updates on any thread.
    std::array<std::atomic<float>, maxTrackedParameters> cleanValues {};
    std::array<std::atomic<juce::uint64>, 2> differenceMask {};
    std::atomic<bool> userIrDiffers { false };
    int trackedParameterCount = 0;
    juce::String cleanUserIrText;
    std::atomic<bool> presetChangePending { false };

    std::atomic<float> unmudActivity { 0.0f };
    std::atomic<float> unmudActivitySmoothed { 0.0f };

    std::mutex taskMutex;
    std::vector<std::unique_ptr<std::thread>> pendingTaskThreads;
    std::vector<std::shared_ptr<std::atomic<bool>>> pendingTaskCancelFlags;

    AmpCore::UserIRBank userIrBank;

    // Shared by the four cab engines: one lock that keeps the preparing thread and the message
    // thread's service apart. Declared before the chains so it outlives them.
    std::mutex cabServiceLock;

    AmpChannelChain leftChain, rightChain;
    RackEffects rack;

    ParameterSnapshot snapshot;

    std::array<std::atomic<bool>, numChangeFlags> changeFlags {};

    std::vector<float> limiterGains;
    float limiterRelease = 0.0f;
    juce::SmoothedValue<float> limiterMix { 0.0f };
    bool limiterMixReady = false;
    juce::SmoothedValue<float> tunerMuteGain { 0.0f };
    bool tunerMuteGainReady = false;

    juce::dsp::Gain<float> outputGainStereo, outputGainMono;
    juce::dsp::ProcessSpec chainSpec {}, rackSpec {};
    double preparedSampleRate = 0.0;
    juce::AudioBuffer<float> monoBuffer, stereoBuffer, sumBuffer;
    int preparedBlockSize = 0;

    // Tuner hand-off. tunerLock guards creating, starting, stopping and deleting the engine
    // and the queue, tunerOpen, tunerReference and the engine's copies of reference and mode;
    // the audio thread reads tunerEngine, tunerQueue and tunerRunning without it (they are
    // replaced only while no block runs, and tunerRunning is cleared before the engine stops).
    juce::CriticalSection tunerLock;
    bool tunerOpen = false;
    float tunerReference = 440.0f;
    std::atomic<int> lastTab { 1 };
    std::unique_ptr<TunerInputQueue> tunerQueue;
    TunerReadingSlot tunerReadingSlot;
    std::unique_ptr<TunerEngine> tunerEngine;
    int tunerQueueCapacity = 0;
    std::atomic<bool> tunerRunning { false };
    std::atomic<bool> tunerFastMode { false };

    // Level values the editor reads; both sides write them (relaxed atomics).
    std::atomic<float> inputPeakLevel { 0.0f }, outputPeakLevel { 0.0f };
    std::atomic<float> inputMeterLevel { 0.0f }, outputMeterLevel { 0.0f };
    std::atomic<juce::uint64> processedSampleCount { 0 };
    juce::uint64 lastSeenSampleCount = 0;
    int idleTickCount = 0;

    CabEq cabEq;
    UnmudProcessor unmudLeft, unmudRight;

    DirectValues direct;

    juce::SmoothedValue<float> tempoRamp { 0.0f };
    // The tempo the synced delay follows: the ramp's value at the last host buffer that read it.
    float rackTempoBpm = 120.0f;
    bool tempoRampReady = false;
    float hostTempoBpm = 120.0f;
    bool hostWasPlaying = false;

    std::atomic<int> rebuildCountdown { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvVixAmpAudioProcessor)
};
