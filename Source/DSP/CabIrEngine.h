// One cab slot's convolver. Selections arrive from any thread through a lock-free command
// ring; the message thread builds and primes convolution engines and publishes them
// through one atomic pointer; the audio thread adopts them and crossfades. Engines the audio
// thread stops using go back to the message thread through two retire rings.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/UserIRBank.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

struct CabIrCommand
{
    bool isUser = false;
    int32_t factoryIndex = 0; // 1-based built-in index (0 in user commands)
    int32_t userIndex = 0;    // 1-based user bank index (0 in built-in commands)
    uint32_t generation = 0;
    uint32_t bankVersion = 0;
};

class CabIrEngine
{
public:
    struct PendingEngine
    {
        std::unique_ptr<juce::dsp::Convolution> engine;
        CabIrCommand identity;
    };

    static constexpr int ringSize = 256;

    CabIrEngine();
    ~CabIrEngine();

    // Thread that prepares (no block running). Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void loadInitial (int builtInIndex);

    // Any thread; never blocks.
    void selectFactoryIr (int index);
    // Message thread.
    void clearUserIr();
    void selectUserIr (int index);

    // Message thread only: frees retired engines, builds at most one engine per call.
    void serviceCommands();

    // Audio thread: the context's block has one channel.
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    bool hasPendingWork() const noexcept;
    bool isPrepared() const noexcept;

    // The processor's bank (not owned), set on all four engines before preparing.
    void setBank (AmpCore::UserIRBank* userBank) noexcept { bank = userBank; }
    int getUserIndex() const noexcept { return userIndex.load(); }
    int getBuiltInIndex() const noexcept { return builtInIndex.load(); }
    uint32_t getDroppedCommands() const noexcept { return droppedCommands.load(); }

private:
    struct Cell
    {
        std::atomic<uint64_t> sequence { 0 };
        CabIrCommand payload;
    };

    bool enqueue (const CabIrCommand& command) noexcept;
    bool dequeue (CabIrCommand& out) noexcept;
    void discardQueuedCommands() noexcept;
    CabIrCommand currentSelectionCommand() const noexcept;

    void adoptPendingEngine() noexcept;
    bool retireEngine (juce::dsp::Convolution* engine) noexcept;
    bool retireRecord (PendingEngine* record) noexcept;
    void buildCrossfadeTable();

    std::unique_ptr<PendingEngine> buildFactoryEngine (int index);
    std::unique_ptr<PendingEngine> buildUserEngine (const CabIrCommand& command);
    void primeEngine (juce::dsp::Convolution& engine);
    void drainRetired();

    std::unique_ptr<juce::dsp::Convolution> slotA, slotB;
    bool activeIsA = true;
    AmpCore::UserIRBank* bank = nullptr;
    bool loaded = false;
    std::atomic<int32_t> builtInIndex { 1 };
    std::atomic<int32_t> userIndex { 0 };
    std::atomic<uint32_t> generation { 0 };
    std::atomic<PendingEngine*> pending { nullptr };
    bool prepared = false;

    std::array<Cell, ringSize> ring;
    std::atomic<uint64_t> enqueuePosition { 0 };
    uint64_t dequeuePosition = 0;
    std::atomic<bool> rebuildRequested { false };
    std::atomic<uint32_t> droppedCommands { 0 };

    CabIrCommand currentIdentity, incomingIdentity;
    bool hasIncoming = false;
    bool crossfading = false;

    std::array<std::atomic<juce::dsp::Convolution*>, ringSize> retiredEngines {};
    std::array<std::atomic<PendingEngine*>, ringSize> retiredRecords {};
    std::atomic<int32_t> retiredEnginesWrite { 0 }, retiredEnginesRead { 0 };
    std::atomic<int32_t> retiredRecordsWrite { 0 }, retiredRecordsRead { 0 };
    std::atomic<uint32_t> retiredEnginesLost { 0 }, retiredRecordsLost { 0 };

    bool fadeInRequested = false;
    int32_t fadeInRemaining = 0, fadeInTotal = 0;
    float fadeInGain = 0.0f;

    int32_t crossfadeTableLength = 0;
    int32_t crossfadeLength = 0, crossfadePosition = 0;
    juce::HeapBlock<float> crossfadeTable;
    int32_t crossfadeTableCapacity = 0;
    juce::AudioBuffer<float> crossfadeScratch;
    juce::AudioBuffer<float> primeScratch;
    int32_t primeBlockSize = 0;
    juce::dsp::ProcessSpec spec {};

    JUCE_DECLARE_NON_COPYABLE (CabIrEngine)
};
