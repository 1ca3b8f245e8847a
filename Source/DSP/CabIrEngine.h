// One cab slot's convolver. Selections arrive from any thread through a lock-free command
// ring; the message thread builds and primes convolution engines and publishes them
// through one atomic pointer; the audio thread adopts them and crossfades. Engines the audio
// thread stops using go back to the message thread through two retire rings.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/BuiltInCabIrs.h"
#include "DSP/UserIRBank.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct CabIrCommand
{
    bool isUser = false;
    int32_t factoryIndex = 0; // 1-based built-in index (0 in user commands)
    int32_t userIndex = 0;    // 1-based user bank index (0 in built-in commands)
    uint32_t generation = 0;
    uint32_t bankVersion = 0;
};

inline bool operator== (const CabIrCommand& a, const CabIrCommand& b) noexcept
{
    return a.isUser == b.isUser && a.factoryIndex == b.factoryIndex && a.userIndex == b.userIndex
        && a.generation == b.generation && a.bankVersion == b.bankVersion;
}

class CabIrEngine
{
public:
    struct PendingEngine
    {
        std::unique_ptr<juce::dsp::Convolution> engine;
        CabIrCommand identity;
    };

    static constexpr int ringSize = 256;
    // A convolution costs about the same per call whatever the call's length, in
    // proportion to the block size it was prepared for (JUCE's engine transforms 4 x the
    // prepared size up to 128 samples, 2 x above), so a host that promises 8192 samples and
    // calls with 64 would pay many times over. The slots are prepared for at most this many
    // samples and longer blocks are run in pieces: 64 keeps 64-sample callbacks at the cost
    // of an exact 64-sample preparation, where 128 or 256 already doubles it.
    static constexpr int maxConvolutionBlock = 64;

    CabIrEngine();
    ~CabIrEngine();

    // ---- Wiring, set by the owner before prepare (not while another thread uses the engine).
    // The processor's bank (not owned).
    void setBank (AmpCore::UserIRBank* userBank) noexcept { bank = userBank; }
    // A message queue shared by every convolution of one processor (not owned; must outlive
    // every engine, pending and retired ones included). Null: each convolution owns one.
    void setMessageQueue (juce::dsp::ConvolutionMessageQueue* queue) noexcept { messageQueue = queue; }
    // The processor-wide lock that serialises prepare, reset, loadInitial and serviceCommands
    // of all its engines (not owned). Null: an engine-local lock. The audio thread never takes it.
    void setServiceLock (std::mutex* lock) noexcept { serviceLock = lock != nullptr ? lock : &localServiceLock; }
    // Test seam: a catalogue to use instead of the process-wide one (not owned). Null: builtInCabIrs().
    void setCatalogue (const std::vector<BuiltInCabIr>* entries) noexcept { catalogueOverride = entries; }

    // ---- Thread that prepares, while no block is processed. Allocates; takes the service lock.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void loadInitial (int builtInIndex);

    // ---- Selections. selectFactoryIr: any thread; the user operations: message thread.
    // None of them blocks or allocates.
    void selectFactoryIr (int index) noexcept;
    void clearUserIr() noexcept;
    void selectUserIr (int index) noexcept;

    // Message thread only: frees retired engines and builds at most one engine per call.
    // Skips the call when a prepare, reset or loadInitial holds the service lock.
    void serviceCommands();

    // Audio thread: the context's block has one channel.
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Audio thread (wait-free) or any other thread.
    bool hasPendingWork() const noexcept;
    // Not while another thread processes blocks (it reads the audio side's slots).
    bool isPrepared() const noexcept;

    int getUserIndex() const noexcept { return userIndex.load(); }
    int getBuiltInIndex() const noexcept { return builtInIndex.load(); }
    uint32_t getGeneration() const noexcept { return generation.load(); }
    uint32_t getDroppedCommands() const noexcept { return droppedCommands.load(); }
    uint32_t getRetiredEnginesLost() const noexcept { return retiredEnginesLost.load(); }
    uint32_t getRetiredRecordsLost() const noexcept { return retiredRecordsLost.load(); }
    // Audio side state; read while no block is processed on another thread.
    CabIrCommand getCurrentIdentity() const noexcept { return currentIdentity; }
    bool isLoaded() const noexcept { return loaded.load (std::memory_order_relaxed); }
    bool isCrossfading() const noexcept { return crossfading; }
    int getCrossfadeLength() const noexcept { return crossfadeTableLength; }
    int getConvolutionBlockSize() const noexcept { return primeBlockSize; }

private:
    friend struct CabIrEngineTestAccess;

    struct Cell
    {
        std::atomic<uint64_t> sequence { 0 };
        CabIrCommand payload;
    };

    const std::vector<BuiltInCabIr>& catalogue() const;
    int clampBuiltInIndex (int index) const noexcept;

    bool enqueue (const CabIrCommand& command) noexcept;
    bool dequeue (CabIrCommand& out) noexcept;
    void discardQueuedCommands() noexcept;
    CabIrCommand currentSelectionCommand() const noexcept;

    void adoptPendingEngine() noexcept;
    bool retireEngine (juce::dsp::Convolution* engine) noexcept;
    bool retireRecord (PendingEngine* record) noexcept;
    bool retireRingsHaveRoom (bool needEngineEntry) noexcept;
    void processPiece (juce::dsp::AudioBlock<float>& piece) noexcept;
    void processCrossfadePiece (juce::dsp::AudioBlock<float>& piece) noexcept;
    void applyFadeIn (juce::dsp::AudioBlock<float>& piece) noexcept;
    void endCrossfade() noexcept;
    void buildCrossfadeTable();

    std::unique_ptr<juce::dsp::Convolution> makeConvolution() const;
    juce::dsp::ProcessSpec convolutionSpec() const noexcept;
    bool readyToBuild() const noexcept;
    void resetLocked();
    void unprepareLocked();

    std::unique_ptr<PendingEngine> buildFactoryEngine (int index);
    std::unique_ptr<PendingEngine> buildUserEngine (const CabIrCommand& command);
    void primeEngine (juce::dsp::Convolution& engine);
    void drainRetired();

    std::unique_ptr<juce::dsp::Convolution> slotA, slotB;
    bool activeIsA = true;
    AmpCore::UserIRBank* bank = nullptr;
    // Written by the audio thread on adoption, read by the service.
    std::atomic<bool> loaded { false };
    std::atomic<int32_t> builtInIndex { 1 };
    std::atomic<int32_t> userIndex { 0 };
    std::atomic<uint32_t> generation { 0 };
    // Mailbox: produced by the message thread (compare-and-swap from null), consumed by the
    // audio thread (exchange with null).
    std::atomic<PendingEngine*> pending { nullptr };
    bool prepared = false;

    // Bounded multi-producer ring with per-cell sequence numbers; the message thread is the
    // only consumer.
    std::array<Cell, ringSize> ring;
    std::atomic<uint64_t> enqueuePosition { 0 };
    std::atomic<uint64_t> dequeuePosition { 0 }; // written by the consumer only
    std::atomic<bool> rebuildRequested { false };
    std::atomic<uint32_t> droppedCommands { 0 };

    CabIrCommand currentIdentity, incomingIdentity;
    bool hasIncoming = false;
    bool crossfading = false;

    // Single-producer (audio thread) single-consumer (message thread) rings; one slot is
    // kept free, so 255 entries are usable.
    std::array<std::atomic<juce::dsp::Convolution*>, ringSize> retiredEngines {};
    std::array<std::atomic<PendingEngine*>, ringSize> retiredRecords {};
    std::atomic<int32_t> retiredEnginesWrite { 0 }, retiredEnginesRead { 0 };
    std::atomic<int32_t> retiredRecordsWrite { 0 }, retiredRecordsRead { 0 };
    std::atomic<uint32_t> retiredEnginesLost { 0 }, retiredRecordsLost { 0 };
    bool adoptionDeferred = false; // audio thread: the current deferral is already counted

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

    juce::dsp::ConvolutionMessageQueue* messageQueue = nullptr;
    std::mutex localServiceLock;
    std::mutex* serviceLock = &localServiceLock;
    const std::vector<BuiltInCabIr>* catalogueOverride = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CabIrEngine)
};
