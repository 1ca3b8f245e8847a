// One cab slot's convolver. Selections arrive from any thread through a lock-free command
// ring; the message thread builds convolution engines and publishes them through one atomic
// pointer; the audio thread adopts them and crossfades. Engines the audio thread stops using
// go back to the message thread through two retire rings. The engines read their input from
// a CabConvolverInput: the chain's, shared by both its cab slots, or the engine's own.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/BuiltInCabIrs.h"
#include "DSP/CabConvolver.h"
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
        std::unique_ptr<CabConvolver> engine;
        CabIrCommand identity;
    };

    static constexpr int ringSize = 256;

    // The longest impulse response a slot plays at this rate, in samples: a user IR's
    // longest duration (longer ones are cut).
    static int maxIrTaps (double sampleRate) noexcept;

    CabIrEngine();
    ~CabIrEngine();

    // ---- Wiring, set by the owner before prepare (not while another thread uses the engine).
    // The processor's bank (not owned).
    void setBank (AmpCore::UserIRBank* userBank) noexcept { bank = userBank; }
    // The input shared by the engines that hear the same signal (not owned; its owner
    // prepares it for at least this engine's block size and rate, and pushes every block to
    // it before calling processBlock with it). Null: the engine prepares an input of its own.
    void setSharedInput (CabConvolverInput* input) noexcept { sharedInput = input; }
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

    // Audio thread: the context's block has one channel. Runs the engine's own input.
    void processBlock (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // Audio thread: the output for the samples just pushed to the shared input (out may be
    // where those samples came from).
    void processBlock (const CabConvolverInput& input, float* out, int numSamples) noexcept;
    // Audio thread: a.processBlock (input, outA, n), then b.processBlock (input, outB, n), with
    // the same bits; while both play one convolver each, the two run as a pair.
    static void processPair (CabIrEngine& a, CabIrEngine& b, const CabConvolverInput& input, float* outA, float* outB,
                             int numSamples) noexcept;
    // Audio thread: advances adoption, fades and crossfades exactly as processBlock would,
    // without producing the output (for a slot the mix currently ignores).
    void skipBlock (int numSamples) noexcept;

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
    bool retireEngine (CabConvolver* engine) noexcept;
    bool retireRecord (PendingEngine* record) noexcept;
    bool retireRingsHaveRoom (bool needEngineEntry) noexcept;
    // Adopts, starts a requested fade-in and checks the block; false: the block is silent.
    bool beginBlock (int numSamples, float* out) noexcept;
    // beginBlock after the adoption.
    bool startBlock (int numSamples, float* out) noexcept;
    // Loaded, nothing to adopt, no crossfade: the block runs the active convolver alone.
    bool playsOneConvolver() const noexcept;
    void processCrossfade (const CabConvolverInput* input, float* out, int n) noexcept;
    void applyFadeIn (float* out, int n) noexcept;
    void endCrossfade() noexcept;
    void buildCrossfadeTable();

    const CabConvolverInput& input() const noexcept { return sharedInput != nullptr ? *sharedInput : ownInput; }
    CabConvolverInput& writableInput() noexcept { return sharedInput != nullptr ? *sharedInput : ownInput; }
    std::unique_ptr<CabConvolver> makeConvolver (const juce::AudioBuffer<float>& ir) const;
    bool readyToBuild() const noexcept;
    void resetLocked();
    void unprepareLocked();

    std::unique_ptr<PendingEngine> buildFactoryEngine (int index);
    std::unique_ptr<PendingEngine> buildUserEngine (const CabIrCommand& command);
    void primeEngine (CabConvolver& engine);
    void drainRetired();

    std::unique_ptr<CabConvolver> slotA, slotB;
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
    std::array<std::atomic<CabConvolver*>, ringSize> retiredEngines {};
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
    juce::dsp::ProcessSpec spec {};

    CabConvolverInput* sharedInput = nullptr;
    CabConvolverInput ownInput;
    std::mutex localServiceLock;
    std::mutex* serviceLock = &localServiceLock;
    const std::vector<BuiltInCabIr>* catalogueOverride = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CabIrEngine)
};
