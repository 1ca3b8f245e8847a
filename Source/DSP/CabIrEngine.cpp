#include "DSP/CabIrEngine.h"
#include "DSP/CabIrPreparation.h"
#include "DSP/UserIrLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double fadeInSeconds = 0.05;
// Crossfade: 5 ms, kept between 3 and 10 ms for any rate.
constexpr double crossfadeSeconds = 0.005;
constexpr double crossfadeMinSeconds = 0.003;
constexpr double crossfadeMaxSeconds = 0.010;
constexpr int crossfadeTableMinCapacity = 2048;
constexpr int crossfadeTablePadding = 8;
// Tail spectra an adoption may make in one block (about 4 us each), before it waits for the next.
constexpr int tailSpectraPerBlock = 16;

int nextRetirePosition (int position) noexcept { return (position + 1) % CabIrEngine::ringSize; }
} // namespace

CabIrEngine::CabIrEngine()
{
    for (size_t k = 0; k < ring.size(); ++k)
        ring[k].sequence.store (k, std::memory_order_relaxed);
    // Selections clamp against the catalogue on any thread, the audio thread included:
    // build the process-wide catalogue now, never there.
    (void) builtInCabIrs();
}

CabIrEngine::~CabIrEngine()
{
    prepared = false;
    crossfading = false;
    delete pending.exchange (nullptr);
    drainRetired();
    crossfadeTable.free();
    crossfadeTableCapacity = 0;
    crossfadeScratch.setSize (0, 0);
    slotA.reset();
    slotB.reset();
}

// ---- Catalogue ------------------------------------------------------------------------------

const std::vector<BuiltInCabIr>& CabIrEngine::catalogue() const
{
    return catalogueOverride != nullptr ? *catalogueOverride : builtInCabIrs();
}

int CabIrEngine::clampBuiltInIndex (int index) const noexcept
{
    const int count = std::max ((int) catalogue().size(), 1);
    return juce::jlimit (1, count, index);
}

// ---- Command ring ---------------------------------------------------------------------------

bool CabIrEngine::enqueue (const CabIrCommand& command) noexcept
{
    uint64_t position = enqueuePosition.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& cell = ring[position % ringSize];
        const uint64_t sequence = cell.sequence.load (std::memory_order_acquire);
        const auto difference = (int64_t) (sequence - position);

        if (difference == 0)
        {
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.payload = command;
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
            // position now holds the value the exchange found.
        }
        else if (difference < 0)
        {
            // The cell still holds a command from the previous lap: full. The service
            // rebuilds the latest selection instead.
            droppedCommands.fetch_add (1, std::memory_order_relaxed);
            rebuildRequested.store (true, std::memory_order_release);
            return false;
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed);
        }
    }
}

bool CabIrEngine::dequeue (CabIrCommand& out) noexcept
{
    const uint64_t position = dequeuePosition.load (std::memory_order_relaxed);
    auto& cell = ring[position % ringSize];
    if (cell.sequence.load (std::memory_order_acquire) != position + 1)
        return false;

    out = cell.payload;
    cell.sequence.store (position + ringSize, std::memory_order_release);
    dequeuePosition.store (position + 1, std::memory_order_release);
    return true;
}

void CabIrEngine::discardQueuedCommands() noexcept
{
    CabIrCommand dropped;
    while (dequeue (dropped)) {}
}

CabIrCommand CabIrEngine::currentSelectionCommand() const noexcept
{
    const int user = userIndex.load();
    if (user > 0 && bank != nullptr)
        return { true, 0, user, generation.load(), bank->getVersion() };
    return { false, builtInIndex.load(), 0, 0, 0 };
}

// ---- Selections -----------------------------------------------------------------------------

void CabIrEngine::selectFactoryIr (int index) noexcept
{
    const int clamped = clampBuiltInIndex (index);
    if (builtInIndex.exchange (clamped) == clamped)
        return;
    // While a user IR plays, the built-in index only waits for clearUserIr.
    if (userIndex.load() != 0)
        return;
    enqueue ({ false, clamped, 0, 0, 0 });
}

void CabIrEngine::clearUserIr() noexcept
{
    userIndex.store (0);
    generation.fetch_add (1);
    enqueue ({ false, builtInIndex.load(), 0, 0, 0 });
}

void CabIrEngine::selectUserIr (int index) noexcept
{
    if (index < 1)
    {
        clearUserIr();
        return;
    }
    // The index is not checked against the bank here: the builder rejects it.
    userIndex.store (index);
    const uint32_t g = generation.fetch_add (1) + 1;
    enqueue ({ true, 0, index, g, bank != nullptr ? bank->getVersion() : 0u });
}

bool CabIrEngine::hasPendingWork() const noexcept
{
    return enqueuePosition.load (std::memory_order_acquire) != dequeuePosition.load (std::memory_order_acquire)
        || rebuildRequested.load (std::memory_order_acquire)
        || pending.load (std::memory_order_acquire) != nullptr
        || retiredEnginesWrite.load (std::memory_order_acquire) != retiredEnginesRead.load (std::memory_order_acquire)
        || retiredRecordsWrite.load (std::memory_order_acquire) != retiredRecordsRead.load (std::memory_order_acquire);
}

bool CabIrEngine::isPrepared() const noexcept
{
    return readyToBuild() && slotA != nullptr && slotB != nullptr
        && crossfadeScratch.getNumChannels() == 1 && crossfadeScratch.getNumSamples() >= (int) spec.maximumBlockSize
        && crossfadeTableLength >= 1 && crossfadeTableCapacity >= crossfadeTableLength + 1;
}

// Message side: everything the builders need, none of it touched by the audio thread.
bool CabIrEngine::readyToBuild() const noexcept
{
    return prepared && spec.sampleRate > 0.0 && spec.maximumBlockSize != 0 && spec.numChannels == 1
        && input().getMaxBlockSize() >= (int) spec.maximumBlockSize;
}

int CabIrEngine::maxIrTaps (double sampleRate) noexcept
{
    return (int) std::ceil (UserIrLimits {}.maxSeconds * std::max (sampleRate, 1.0)) + 1;
}

// ---- Preparation ----------------------------------------------------------------------------

std::unique_ptr<CabConvolver> CabIrEngine::makeConvolver (const juce::AudioBuffer<float>& ir) const
{
    if (ir.getNumChannels() < 1 || ir.getNumSamples() < 1)
        return {};
    return CabConvolver::create (ir.getReadPointer (0), ir.getNumSamples(), input().getMaxIrTaps());
}

void CabIrEngine::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    const std::lock_guard<std::mutex> lock (*serviceLock);
    prepared = false;
    spec = newSpec;

    if (! (spec.sampleRate > 0.0 && spec.maximumBlockSize > 0 && spec.numChannels == 1))
    {
        unprepareLocked();
        return;
    }

    const int maxBlock = (int) spec.maximumBlockSize;
    if (sharedInput == nullptr)
        ownInput.prepare (maxBlock, maxIrTaps (spec.sampleRate));

    // Both slots start as unit impulses; nothing plays until an engine is loaded.
    juce::AudioBuffer<float> unit (1, 1);
    unit.setSample (0, 0, 1.0f);
    slotA = makeConvolver (unit);
    slotB = makeConvolver (unit);

    crossfadeScratch.setSize (1, maxBlock);
    crossfadeScratch.clear();
    buildCrossfadeTable();

    resetLocked();
    prepared = true;
}

void CabIrEngine::unprepareLocked()
{
    slotA.reset();
    slotB.reset();
    delete pending.exchange (nullptr);
    drainRetired();
    loaded.store (false, std::memory_order_relaxed);
    crossfading = false;
    hasIncoming = false;
    crossfadeLength = crossfadePosition = 0;
    crossfadeTableLength = 0;
    crossfadeScratch.setSize (1, 0);
    crossfadeTable.free();
    crossfadeTableCapacity = 0;
}

void CabIrEngine::buildCrossfadeTable()
{
    const double rate = spec.sampleRate;
    const long lo = std::max (1L, std::lround (crossfadeMinSeconds * rate));
    const long hi = std::max (lo + 1, std::lround (crossfadeMaxSeconds * rate));
    const long length = juce::jlimit (lo, hi, std::lround (crossfadeSeconds * rate));

    crossfadeTableLength = (int32_t) length;
    const int capacity = std::max (crossfadeTableLength + crossfadeTablePadding, crossfadeTableMinCapacity);
    if (capacity > crossfadeTableCapacity)
    {
        crossfadeTable.allocate ((size_t) capacity, true);
        crossfadeTableCapacity = capacity;
    }
    else
    {
        std::fill (crossfadeTable.get(), crossfadeTable.get() + crossfadeTableCapacity, 0.0f);
    }

    // Raised cosine from 0 towards 1; the mix jumps to 1 after the last entry.
    const float lengthF = (float) crossfadeTableLength;
    for (int i = 0; i < crossfadeTableLength; ++i)
        crossfadeTable[i] = 0.5f - 0.5f * std::cos (((float) i / lengthF) * juce::MathConstants<float>::pi);
}

void CabIrEngine::reset()
{
    const std::lock_guard<std::mutex> lock (*serviceLock);
    resetLocked();
}

void CabIrEngine::resetLocked()
{
    delete pending.exchange (nullptr);
    drainRetired();
    if (sharedInput == nullptr && ownInput.isPrepared())
        ownInput.reset();
    if (slotA != nullptr)
        slotA->reset();
    if (slotB != nullptr)
        slotB->reset();

    loaded.store (false, std::memory_order_relaxed);
    activeIsA = true;
    builtInIndex.store (1);
    discardQueuedCommands();
    rebuildRequested.store (false);
    crossfading = false;
    fadeInRequested = false;
    fadeInRemaining = fadeInTotal = 0;
    fadeInGain = 0.0f;
    currentIdentity = {};
    incomingIdentity = {};
    hasIncoming = false;
    crossfadeLength = crossfadePosition = 0;
    adoptionDeferred = false;
    crossfadeScratch.clear();
}

// ---- Audio thread ---------------------------------------------------------------------------

bool CabIrEngine::retireEngine (CabConvolver* engine) noexcept
{
    const int write = retiredEnginesWrite.load (std::memory_order_relaxed);
    const int next = nextRetirePosition (write);
    if (next == retiredEnginesRead.load (std::memory_order_acquire))
    {
        retiredEnginesLost.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    retiredEngines[(size_t) write].store (engine, std::memory_order_release);
    retiredEnginesWrite.store (next, std::memory_order_release);
    return true;
}

bool CabIrEngine::retireRecord (PendingEngine* record) noexcept
{
    const int write = retiredRecordsWrite.load (std::memory_order_relaxed);
    const int next = nextRetirePosition (write);
    if (next == retiredRecordsRead.load (std::memory_order_acquire))
    {
        retiredRecordsLost.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    retiredRecords[(size_t) write].store (record, std::memory_order_release);
    retiredRecordsWrite.store (next, std::memory_order_release);
    return true;
}

// A full retire ring would strand an engine the audio thread may not free: the adoption
// then waits for a later block (the service drains the rings first thing).
bool CabIrEngine::retireRingsHaveRoom (bool needEngineEntry) noexcept
{
    const bool recordsFull = nextRetirePosition (retiredRecordsWrite.load (std::memory_order_relaxed))
                          == retiredRecordsRead.load (std::memory_order_acquire);
    const bool enginesFull = needEngineEntry
                          && nextRetirePosition (retiredEnginesWrite.load (std::memory_order_relaxed))
                                 == retiredEnginesRead.load (std::memory_order_acquire);
    if (! recordsFull && ! enginesFull)
    {
        adoptionDeferred = false;
        return true;
    }
    if (! adoptionDeferred)
    {
        if (recordsFull)
            retiredRecordsLost.fetch_add (1, std::memory_order_relaxed);
        if (enginesFull)
            retiredEnginesLost.fetch_add (1, std::memory_order_relaxed);
        adoptionDeferred = true;
    }
    return false;
}

void CabIrEngine::adoptPendingEngine() noexcept
{
    // A published engine waits until the running crossfade ends.
    if (crossfadeLength > 0)
        return;

    // Only this thread takes the record out of the mailbox, so peeking is safe.
    auto* record = pending.load (std::memory_order_acquire);
    if (record == nullptr)
        return;

    const bool isLoaded = loaded.load (std::memory_order_relaxed);
    auto& idle = activeIsA ? slotB : slotA;
    auto& active = activeIsA ? slotA : slotB;
    const bool vacates = record->engine != nullptr && (isLoaded ? idle != nullptr : active != nullptr);
    if (! retireRingsHaveRoom (vacates))
        return;
    // An engine with a tail stage starts once the input's spectra it reads at once are made;
    // more than a block's share of them, and the adoption waits for later blocks.
    if (record->engine != nullptr
        && ! writableInput().prepareTailFor (record->engine->getTailPartitions(), tailSpectraPerBlock))
        return;

    pending.exchange (nullptr, std::memory_order_acq_rel);

    if (record->engine == nullptr)
    {
        retireRecord (record);
        return;
    }

    if (isLoaded)
    {
        // The idle slot holds the engine that the previous crossfade faded out.
        if (idle != nullptr)
            retireEngine (idle.release());
        idle = std::move (record->engine);
        incomingIdentity = record->identity;
        hasIncoming = true;
        retireRecord (record);
        crossfadeLength = crossfadeTableLength;
        crossfadePosition = 0;
        crossfading = true;
        return;
    }

    if (active != nullptr)
        retireEngine (active.release());
    active = std::move (record->engine);
    crossfadeLength = crossfadePosition = 0;
    crossfading = false;
    loaded.store (true, std::memory_order_relaxed);
    fadeInRequested = true;
    fadeInRemaining = fadeInTotal = 0;
    fadeInGain = 0.0f;
    currentIdentity = record->identity;
    retireRecord (record);
}

void CabIrEngine::endCrossfade() noexcept
{
    crossfadeLength = crossfadePosition = 0;
    hasIncoming = false;
    crossfading = false;
}

// out null: the gain only advances.
void CabIrEngine::applyFadeIn (float* out, int numSamples) noexcept
{
    if (fadeInRemaining <= 0)
        return;

    const int n = std::min (fadeInRemaining, (int32_t) numSamples);
    const float step = 1.0f / (float) std::max (fadeInTotal, 1);
    for (int i = 0; i < n; ++i)
    {
        if (out != nullptr)
            out[i] *= juce::jlimit (0.0f, 1.0f, fadeInGain);
        fadeInGain = std::min (fadeInGain + step, 1.0f);
    }

    fadeInRemaining -= n;
    if (fadeInRemaining <= 0)
    {
        fadeInRemaining = fadeInTotal = 0;
        fadeInGain = 0.0f;
    }
}

// input null: only the crossfade's position advances.
void CabIrEngine::processCrossfade (const CabConvolverInput* in, float* out, int n) noexcept
{
    if (in != nullptr)
    {
        auto& outgoing = activeIsA ? slotA : slotB;
        auto& incoming = activeIsA ? slotB : slotA;
        float* const scratch = crossfadeScratch.getWritePointer (0); // marks the scratch not clear
        outgoing->process (*in, out);
        incoming->process (*in, scratch);

        for (int i = 0; i < n; ++i)
        {
            const int k = crossfadePosition + i;
            const float g = k < crossfadeLength ? crossfadeTable[k] : 1.0f;
            const float mixed = g * scratch[i] + (1.0f - g) * out[i];
            out[i] = std::isfinite (mixed) ? mixed : 0.0f;
        }
    }

    crossfadePosition += n;
    if (crossfadePosition >= crossfadeLength)
    {
        // The faded-out engine stays in the now idle slot until the next adoption retires it.
        activeIsA = ! activeIsA;
        if (hasIncoming)
        {
            currentIdentity = incomingIdentity;
            hasIncoming = false;
        }
        crossfadeLength = crossfadePosition = 0;
        crossfadeScratch.clear();
        crossfading = false;
    }
}

bool CabIrEngine::beginBlock (int numSamples, float* out) noexcept
{
    adoptPendingEngine();
    return startBlock (numSamples, out);
}

bool CabIrEngine::playsOneConvolver() const noexcept
{
    return loaded.load (std::memory_order_relaxed) && crossfadeLength == 0
        && pending.load (std::memory_order_acquire) == nullptr && (activeIsA ? slotA : slotB) != nullptr;
}

bool CabIrEngine::startBlock (int numSamples, float* out) noexcept
{
    const auto silence = [out, numSamples] {
        if (out != nullptr)
            juce::FloatVectorOperations::clear (out, numSamples);
        return false;
    };

    if (! loaded.load (std::memory_order_relaxed))
        return silence();

    if (fadeInRequested)
    {
        fadeInRequested = false;
        fadeInGain = 0.0f;
        const auto samples = (int64_t) (spec.sampleRate * fadeInSeconds);
        fadeInTotal = fadeInRemaining = (int32_t) juce::jlimit ((int64_t) 1, (int64_t) std::numeric_limits<int32_t>::max(), samples);
    }

    if (crossfadeLength > 0)
    {
        // A block the crossfade cannot take is silenced; the crossfade resumes with the next one.
        if (numSamples > crossfadeScratch.getNumSamples())
            return silence();
        if (slotA == nullptr || slotB == nullptr)
        {
            endCrossfade();
            return silence();
        }
        return true;
    }
    return (activeIsA ? slotA : slotB) != nullptr || silence();
}

void CabIrEngine::processBlock (const CabConvolverInput& in, float* out, int numSamples) noexcept
{
    if (! beginBlock (numSamples, out))
        return;

    // A fade-in still running when a crossfade starts keeps going through it.
    if (crossfadeLength > 0)
        processCrossfade (&in, out, numSamples);
    else
        (activeIsA ? slotA : slotB)->process (in, out);
    applyFadeIn (out, numSamples);
}

// With nothing to adopt, a block's adoption step does nothing; a record published after the
// check waits for the next block, as if it had come a moment later.
void CabIrEngine::processPair (CabIrEngine& a, CabIrEngine& b, const CabConvolverInput& in, float* outA, float* outB,
                               int numSamples) noexcept
{
    if (! a.playsOneConvolver() || ! b.playsOneConvolver())
    {
        a.processBlock (in, outA, numSamples);
        b.processBlock (in, outB, numSamples);
        return;
    }
    a.startBlock (numSamples, outA);
    b.startBlock (numSamples, outB);
    CabConvolver::processPair (*(a.activeIsA ? a.slotA : a.slotB), *(b.activeIsA ? b.slotA : b.slotB), in, outA, outB);
    a.applyFadeIn (outA, numSamples);
    b.applyFadeIn (outB, numSamples);
}

void CabIrEngine::skipBlock (int numSamples) noexcept
{
    if (! beginBlock (numSamples, nullptr))
        return;
    if (crossfadeLength > 0)
        processCrossfade (nullptr, nullptr, numSamples);
    applyFadeIn (nullptr, numSamples);
}

void CabIrEngine::processBlock (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() != 1 || sharedInput != nullptr || ! ownInput.isPrepared())
    {
        block.clear();
        return;
    }

    // A block longer than the crossfade's scratch is silenced and the crossfade waits.
    const int total = (int) block.getNumSamples();
    const int piece = ownInput.getMaxBlockSize();
    if (crossfadeLength > 0 && total > piece)
    {
        block.clear();
        return;
    }

    // Pieces of at most the prepared size; fades and crossfades carry their position across
    // pieces, so the result is that of one long block.
    float* x = block.getChannelPointer (0);
    for (int start = 0; start < total; start += piece)
    {
        const int n = std::min (piece, total - start);
        ownInput.push (x + start, n);
        processBlock (ownInput, x + start, n);
    }
}

// ---- Message thread: building ---------------------------------------------------------------

void CabIrEngine::drainRetired()
{
    for (int read = retiredEnginesRead.load (std::memory_order_relaxed);
         read != retiredEnginesWrite.load (std::memory_order_acquire);)
    {
        delete retiredEngines[(size_t) read].exchange (nullptr, std::memory_order_acq_rel);
        read = nextRetirePosition (read);
        retiredEnginesRead.store (read, std::memory_order_release);
    }
    for (int read = retiredRecordsRead.load (std::memory_order_relaxed);
         read != retiredRecordsWrite.load (std::memory_order_acquire);)
    {
        delete retiredRecords[(size_t) read].exchange (nullptr, std::memory_order_acq_rel);
        read = nextRetirePosition (read);
        retiredRecordsRead.store (read, std::memory_order_release);
    }
}

// Nothing in the convolver is built lazily: priming only makes it start from the input's
// history when the audio thread first runs it.
void CabIrEngine::primeEngine (CabConvolver& engine)
{
    engine.reset();
}

std::unique_ptr<CabIrEngine::PendingEngine> CabIrEngine::buildFactoryEngine (int index)
{
    if (! readyToBuild())
        return {};

    const auto& entries = catalogue();
    const int clamped = clampBuiltInIndex (index);
    if (entries.empty())
        return {};
    const auto& entry = entries[(size_t) std::min (clamped, (int) entries.size()) - 1];
    if (entry.data == nullptr || entry.size == 0)
        return {};

    const auto ir = prepareCabIr (entry.data, entry.size, spec.sampleRate);
    if (ir.getNumSamples() < 2)
        return {};

    auto record = std::make_unique<PendingEngine>();
    record->engine = makeConvolver (ir);
    if (record->engine == nullptr)
        return {};
    primeEngine (*record->engine);
    record->identity = { false, clamped, 0, 0, 0 };
    return record;
}

std::unique_ptr<CabIrEngine::PendingEngine> CabIrEngine::buildUserEngine (const CabIrCommand& command)
{
    if (! readyToBuild() || bank == nullptr)
        return {};

    // Held while the entry is read, so a concurrent bank replacement cannot free it; the
    // bank's data is never moved or modified.
    auto list = bank->snapshot();
    const int i = command.userIndex - 1;
    if (list == nullptr || i < 0 || i >= (int) list->size())
        return {};

    const auto& entry = (*list)[(size_t) i];
    if (entry.buffer.getNumChannels() < 1 || entry.buffer.getNumSamples() < 1
        || ! AmpCore::UserIRBank::isUsableSampleRate (entry.sampleRate))
        return {};
    const auto ir = prepareCabIr (entry.buffer, entry.sampleRate, spec.sampleRate);
    list.reset();
    if (ir.getNumSamples() < 2)
        return {};

    auto record = std::make_unique<PendingEngine>();
    record->engine = makeConvolver (ir);
    if (record->engine == nullptr)
        return {};
    primeEngine (*record->engine);
    record->identity = { true, 0, command.userIndex, command.generation, command.bankVersion };
    return record;
}

void CabIrEngine::serviceCommands()
{
    // A prepare on another thread owns the engine for now; the next tick tries again.
    std::unique_lock<std::mutex> lock (*serviceLock, std::try_to_lock);
    if (! lock.owns_lock())
        return;

    drainRetired();
    if (! readyToBuild())
        return;
    if (pending.load (std::memory_order_acquire) != nullptr)
        return;

    CabIrCommand command;
    if (! dequeue (command))
    {
        // Nothing queued: build the current selection when nothing plays yet or a command was lost.
        const bool rebuild = rebuildRequested.exchange (false);
        if (loaded.load (std::memory_order_relaxed) && ! rebuild)
            return;
        command = currentSelectionCommand();
    }

    auto record = command.isUser ? buildUserEngine (command) : buildFactoryEngine (command.factoryIndex);
    if (record == nullptr || record->engine == nullptr)
        return; // consumed; the slot keeps playing what it plays

    PendingEngine* expected = nullptr;
    auto* raw = record.release();
    if (! pending.compare_exchange_strong (expected, raw, std::memory_order_acq_rel))
        delete raw;
}

void CabIrEngine::loadInitial (int index)
{
    const std::lock_guard<std::mutex> lock (*serviceLock);
    if (! readyToBuild())
        return;

    const int clamped = clampBuiltInIndex (index);
    std::unique_ptr<PendingEngine> first, second;

    if (userIndex.load() > 0 && bank != nullptr)
    {
        const auto selection = currentSelectionCommand();
        first = buildUserEngine (selection);
        if (first != nullptr)
            second = buildUserEngine (selection);
        if (first == nullptr || second == nullptr)
        {
            // Play the slot's built-in IR for now; the service tries the user IR again.
            first.reset();
            second.reset();
            first = buildFactoryEngine (clamped);
            if (first != nullptr)
                second = buildFactoryEngine (clamped);
            rebuildRequested.store (true);
        }
    }
    else
    {
        first = buildFactoryEngine (clamped);
        if (first != nullptr)
            second = buildFactoryEngine (clamped);
    }

    if (first == nullptr || second == nullptr)
        return;

    slotA = std::move (first->engine);
    slotB = std::move (second->engine);
    if (slotA->getTailPartitions() > 0)
        writableInput().wantTail(); // its spectra made from the first block on
    currentIdentity = first->identity;
    activeIsA = true;
    endCrossfade();
    delete pending.exchange (nullptr);
    discardQueuedCommands();

    builtInIndex.store (clamped);
    fadeInRequested = true;
    fadeInRemaining = fadeInTotal = 0;
    fadeInGain = 0.0f;
    loaded.store (true, std::memory_order_relaxed);
}
