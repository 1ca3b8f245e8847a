#include "DSP/CabConvolver.h"
#include "DSP/SpectralMac.h"

#include <algorithm>
#include <cstring>

using namespace cabconv;

namespace
{
constexpr size_t headSpectrumFloats = 2 * headStride;
constexpr size_t tailSpectrumFloats = 2 * tailStride;
constexpr int maxPointers = 64; // spectra summed per kernel call

int ceilDiv (int a, int b) noexcept { return (a + b - 1) / b; }

size_t ringIndex (int64_t block, int size) noexcept { return (size_t) (block % size); }

// Sums x(k - j) * h(j) for j in [first, end) in runs of at most maxPointers spectra, skipping
// blocks before the start (silence).
template <typename SpectrumOf, typename PartitionOf>
void sumProducts (float* acc, int first, int end, int64_t newest, SpectrumOf&& spectrumOf, PartitionOf&& partitionOf,
                  int bins, int stride) noexcept
{
    end = (int) std::min<int64_t> (end, newest + 1); // x(newest - j) exists for j <= newest
    const float* xs[maxPointers];
    const float* hs[maxPointers];
    for (int j = first; j < end;)
    {
        int count = 0;
        for (; j < end && count < maxPointers; ++j, ++count)
        {
            xs[count] = spectrumOf (newest - j);
            hs[count] = partitionOf (j);
        }
        orv::accumulateSpectra (acc, acc + stride, xs, hs, count, bins, stride);
    }
}

// sumProducts into accA over partitions [first, endA) and into accB over [first, endB), both
// from one walk over the input's spectra while both have partitions left. Each sum takes its
// partitions in the same order as on its own.
template <typename SpectrumOf, typename PartitionOfA, typename PartitionOfB>
void sumProductsPair (float* accA, float* accB, int first, int endA, int endB, int64_t newest, SpectrumOf&& spectrumOf,
                      PartitionOfA&& partitionOfA, PartitionOfB&& partitionOfB, int bins, int stride) noexcept
{
    const int common = (int) std::min<int64_t> (std::min (endA, endB), newest + 1);
    const float* xs[maxPointers];
    const float* hs[maxPointers];
    const float* gs[maxPointers];
    int j = first;
    while (j < common)
    {
        int count = 0;
        for (; j < common && count < maxPointers; ++j, ++count)
        {
            xs[count] = spectrumOf (newest - j);
            hs[count] = partitionOfA (j);
            gs[count] = partitionOfB (j);
        }
        orv::accumulateSpectraPair ({ accA, accA + stride, accB, accB + stride }, xs, hs, gs, count, bins, stride);
    }
    sumProducts (accA, j, endA, newest, spectrumOf, partitionOfA, bins, stride);
    sumProducts (accB, j, endB, newest, spectrumOf, partitionOfB, bins, stride);
}
} // namespace

cabconv::Layout cabconv::layoutFor (int taps) noexcept
{
    if (taps <= 0)
        return {};
    if (taps <= uniformMaxTaps)
        return { ceilDiv (taps, headBlock), 0 };
    return { headTapsBeforeTail / headBlock, ceilDiv (taps - headTapsBeforeTail, tailBlock) };
}

// ---- Input ------------------------------------------------------------------------------------

void CabConvolverInput::prepare (int maxBlockSize, int maxIrTaps)
{
    maxBlock = std::max (1, maxBlockSize);
    maxTaps = std::max (1, maxIrTaps);
    headFft = &orv::RealFft::get (headFftSize);
    tailFft = &orv::RealFft::get (tailFftSize);

    // A convolver replaying one call reads back as far as its longest partition list from
    // the call's first block, while the call itself has already written up to its end.
    const int callBlocks = ceilDiv (maxBlock, headBlock) + 2;
    headRingSize = maxUniformPartitions + callBlocks;
    const int tailPartitions = layoutFor (maxTaps).tailPartitions;
    tailRingSize = tailPartitions > 0 ? tailPartitions + ceilDiv (maxBlock, tailBlock) + 3 : 0;

    headWindow.allocate ((size_t) headFftSize);
    tailWindow.allocate (tailRingSize > 0 ? (size_t) tailFftSize : 0);
    headRing.allocate ((size_t) headRingSize * headSpectrumFloats);
    tailRing.allocate ((size_t) tailRingSize * tailSpectrumFloats);
    tailHistory.allocate (tailRingSize > 0 ? (size_t) (tailRingSize + 2) * tailBlock : 0);
    partial.allocate (headSpectrumFloats);
    tailWanted = false;
    reset();
}

void CabConvolverInput::reset() noexcept
{
    headWindow.clear();
    callStart = callEnd = 0;
    tailMadeFrom = tailMadeTo = 0;
    ++epoch;
}

const float* CabConvolverInput::headSpectrum (int64_t k) const noexcept
{
    if ((k + 1) * headBlock > callEnd)
        return partial.get();
    return headRing.get() + ringIndex (k, headRingSize) * headSpectrumFloats;
}

const float* CabConvolverInput::tailSpectrum (int64_t m) const noexcept
{
    return tailRing.get() + ringIndex (m, tailRingSize) * tailSpectrumFloats;
}

void CabConvolverInput::completeHeadBlock (int64_t k) noexcept
{
    float* spectrum = headRing.get() + ringIndex (k, headRingSize) * headSpectrumFloats;
    headFft->forward (headWindow.get(), spectrum, spectrum + headStride);
    std::memcpy (headWindow.get(), headWindow.get() + headBlock, headBlock * sizeof (float));
    std::memset (headWindow.get() + headBlock, 0, headBlock * sizeof (float));
}

// Blocks before the start are silence.
void CabConvolverInput::makeTailSpectrum (int64_t m) const noexcept
{
    const auto historySize = (int64_t) tailHistory.size();
    for (int half = 0; half < 2; ++half)
    {
        const int64_t block = m - 1 + half;
        float* window = tailWindow.get() + half * tailBlock;
        if (block < 0)
            std::memset (window, 0, tailBlock * sizeof (float));
        else
            std::memcpy (window, tailHistory.get() + (block * tailBlock) % historySize, tailBlock * sizeof (float));
    }
    float* spectrum = tailRing.get() + ringIndex (m, tailRingSize) * tailSpectrumFloats;
    tailFft->forward (tailWindow.get(), spectrum, spectrum + tailStride);
}

int64_t CabConvolverInput::missingTailSpectra (int64_t from, int64_t to) const noexcept
{
    if (from >= to)
        return 0;
    if (tailMadeTo < from || tailMadeFrom > to || tailMadeFrom >= tailMadeTo)
        return to - from;
    return std::max<int64_t> (0, tailMadeFrom - from) + std::max<int64_t> (0, to - tailMadeTo);
}

void CabConvolverInput::ensureTailSpectra (int64_t from, int64_t to) const noexcept
{
    tailWanted = true;
    // The ring holds the newest tailRingSize blocks' spectra; nobody reads further back.
    from = std::max ({ from, (int64_t) 0, tailBlocksCompleted() - tailRingSize });
    to = std::min (to, tailBlocksCompleted());
    if (missingTailSpectra (from, to) == 0)
        return;
    if (tailMadeTo < from || tailMadeFrom > to || tailMadeFrom >= tailMadeTo)
        tailMadeFrom = tailMadeTo = from;
    for (; tailMadeTo < to; ++tailMadeTo)
        makeTailSpectrum (tailMadeTo);
    tailMadeFrom = std::max (tailMadeFrom, tailMadeTo - tailRingSize);
    while (tailMadeFrom > from)
        makeTailSpectrum (--tailMadeFrom);
}

// Once wanted, each block's spectrum is made as it completes, with any the readers left
// between the last one made and it.
void CabConvolverInput::completeTailBlock (int64_t position) noexcept
{
    callEnd = position; // the block just completed counts as complete
    const int64_t m = position / tailBlock - 1;
    ensureTailSpectra (tailMadeFrom < tailMadeTo ? std::min (tailMadeTo, m) : m, m + 1);
}

bool CabConvolverInput::prepareTailFor (int partitions, int budget) noexcept
{
    if (tailRingSize <= 0 || partitions <= 0)
        return true;
    wantTail();
    // What a convolver resyncing at this push's start reads: the partitions before the 512-sample
    // block now playing, and every block completed since.
    const int64_t from = callStart / tailBlock - 2 - partitions;
    const int64_t to = tailBlocksCompleted();
    const int64_t clippedFrom = std::max ({ from, (int64_t) 0, to - tailRingSize });
    const int64_t missing = missingTailSpectra (clippedFrom, to);
    if (missing <= budget)
    {
        ensureTailSpectra (clippedFrom, to);
        return true;
    }
    // The newest first, then further back, a budget at a time.
    if (missingTailSpectra (std::max (clippedFrom, to - budget), to) > 0)
        ensureTailSpectra (std::max (clippedFrom, to - budget), to);
    else
        ensureTailSpectra (std::max (clippedFrom, tailMadeFrom - budget), to);
    return false;
}

void CabConvolverInput::push (const float* x, int n) noexcept
{
    n = std::min (n, maxBlock);
    callStart = callEnd;
    int64_t position = callEnd;
    while (n > 0)
    {
        const int offset = (int) (position % headBlock);
        const int count = std::min (headBlock - offset, n);
        std::memcpy (headWindow.get() + headBlock + offset, x, (size_t) count * sizeof (float));
        if (tailRingSize > 0) // the history's size is a multiple of 64: a piece never wraps
            std::memcpy (tailHistory.get() + position % (int64_t) tailHistory.size(), x, (size_t) count * sizeof (float));

        position += count;
        x += count;
        n -= count;

        if (position % headBlock == 0)
        {
            completeHeadBlock (position / headBlock - 1);
            if (tailRingSize > 0 && tailWanted && position % tailBlock == 0)
                completeTailBlock (position);
        }
    }
    callEnd = position;

    // The unfinished block as far as it goes: exact for the samples heard so far.
    if (callEnd % headBlock != 0)
        headFft->forward (headWindow.get(), partial.get(), partial.get() + headStride);
}

// ---- Convolver --------------------------------------------------------------------------------

std::unique_ptr<CabConvolver> CabConvolver::create (const float* ir, int length, int maxTaps)
{
    length = std::min (length, maxTaps);
    if (ir == nullptr || length <= 0)
        return {};

    std::unique_ptr<CabConvolver> c (new CabConvolver());
    c->irSize = length;
    c->layout = layoutFor (length);
    c->headFft = &orv::RealFft::get (headFftSize);
    c->tailFft = &orv::RealFft::get (tailFftSize);

    // Partition j of the head holds taps [64 j, 64 j + 64), zero-padded to the FFT size; the
    // tail's partitions start at its delay. The inverse FFT's factor is folded in here.
    const auto transform = [&] (AlignedArray<float>& spectra, int partitions, int block, int fftSize, int stride,
                                int firstTap, const orv::RealFft& fft) {
        spectra.allocate ((size_t) partitions * 2 * (size_t) stride);
        AlignedArray<float> time ((size_t) fftSize);
        const float scale = 1.0f / (float) fftSize;
        for (int j = 0; j < partitions; ++j)
        {
            time.clear();
            const int start = firstTap + j * block;
            const int count = std::max (0, std::min (block, length - start));
            for (int i = 0; i < count; ++i)
                time[(size_t) i] = ir[start + i] * scale;
            float* spectrum = spectra.get() + (size_t) j * 2 * (size_t) stride;
            fft.forward (time.get(), spectrum, spectrum + stride);
        }
    };
    transform (c->headSpectra, c->layout.headPartitions, headBlock, headFftSize, headStride, 0, *c->headFft);
    if (c->layout.tailPartitions > 0)
        transform (c->tailSpectra, c->layout.tailPartitions, tailBlock, tailFftSize, tailStride, headTapsBeforeTail,
                   *c->tailFft);

    c->headAcc.allocate (headSpectrumFloats);
    c->work.allocate (headSpectrumFloats);
    c->workTime.allocate ((size_t) headFftSize);
    if (c->layout.tailPartitions > 0)
    {
        c->tailAcc.allocate (tailSpectrumFloats);
        c->tailWork.allocate ((size_t) tailFftSize);
        c->tailOut.allocate (2 * (size_t) tailBlock);
    }
    return c;
}

void CabConvolver::accumulateHead (const CabConvolverInput& input, int64_t k) noexcept
{
    headAcc.clear();
    sumProducts (headAcc.get(), 1, layout.headPartitions, k, [&] (int64_t b) { return input.headSpectrum (b); },
                 [this] (int j) { return headPartition (j); }, headBins, headStride);
}

// Adds partitions [first, end) of the sum for 512-sample output block n, whose newest input
// spectrum is that of block n - 2.
void CabConvolver::accumulateTail (const CabConvolverInput& input, int64_t n, int first, int end) noexcept
{
    input.ensureTailSpectra (n - 1 - end, n - 1 - first);
    sumProducts (tailAcc.get(), first, end, n - 2, [&] (int64_t m) { return input.tailSpectrum (m); },
                 [this] (int j) { return tailPartition (j); }, tailBins, tailStride);
}

void CabConvolver::tailStepPair (CabConvolver& a, CabConvolver& b, const CabConvolverInput& input, int64_t k) noexcept
{
    const int64_t n = k / 8 + 1;
    const int q = (int) (k % 8);
    if (q == 0)
    {
        a.tailAcc.clear();
        b.tailAcc.clear();
    }
    const int first = a.tailSliceStart (q), end = a.tailSliceStart (q + 1);
    input.ensureTailSpectra (n - 1 - end, n - 1 - first);
    sumProductsPair (a.tailAcc.get(), b.tailAcc.get(), first, end, end, n - 2,
                     [&] (int64_t m) { return input.tailSpectrum (m); }, [&a] (int j) { return a.tailPartition (j); },
                     [&b] (int j) { return b.tailPartition (j); }, tailBins, tailStride);
    if (q == 7)
    {
        a.finishTail (a.tailOut.get() + (size_t) (n & 1) * tailBlock);
        b.finishTail (b.tailOut.get() + (size_t) (n & 1) * tailBlock);
    }
}

void CabConvolver::finishTail (float* destination) noexcept
{
    tailFft->inverse (tailAcc.get(), tailAcc.get() + tailStride, tailWork.get());
    std::memcpy (destination, tailWork.get() + tailBlock, tailBlock * sizeof (float));
    tailAcc.clear();
}

// 64-sample block k is the q-th of the eight that prepare 512-sample block k / 8 + 1.
void CabConvolver::tailStep (const CabConvolverInput& input, int64_t k) noexcept
{
    const int64_t n = k / 8 + 1;
    const int q = (int) (k % 8);
    if (q == 0)
        tailAcc.clear();
    accumulateTail (input, n, tailSliceStart (q), tailSliceStart (q + 1));
    if (q == 7)
        finishTail (tailOut.get() + (size_t) (n & 1) * tailBlock);
}

void CabConvolver::beginBlock (const CabConvolverInput& input, int64_t k) noexcept
{
    accumulateHead (input, k);
    if (layout.tailPartitions > 0)
        tailStep (input, k);
    lastBlock = k;
}

// Tails pair only with the same partitions, so that their slices match.
void CabConvolver::beginBlockPair (CabConvolver& a, CabConvolver& b, const CabConvolverInput& input, int64_t k) noexcept
{
    a.headAcc.clear();
    b.headAcc.clear();
    sumProductsPair (a.headAcc.get(), b.headAcc.get(), 1, a.layout.headPartitions, b.layout.headPartitions, k,
                     [&] (int64_t block) { return input.headSpectrum (block); },
                     [&a] (int j) { return a.headPartition (j); }, [&b] (int j) { return b.headPartition (j); },
                     headBins, headStride);
    if (a.layout.tailPartitions > 0 && a.layout.tailPartitions == b.layout.tailPartitions)
    {
        tailStepPair (a, b, input, k);
    }
    else
    {
        if (a.layout.tailPartitions > 0)
            a.tailStep (input, k);
        if (b.layout.tailPartitions > 0)
            b.tailStep (input, k);
    }
    a.lastBlock = b.lastBlock = k;
}

// Catches up as if this convolver had heard the whole input: the 512-sample block now
// playing is summed at once, and the next one as far as the steps before this block go.
void CabConvolver::resync (const CabConvolverInput& input) noexcept
{
    const int64_t k = input.callStart / headBlock;
    lastBlock = k - 1;
    if (layout.tailPartitions > 0)
    {
        const int64_t n = k / 8;
        tailAcc.clear();
        accumulateTail (input, n, 0, layout.tailPartitions);
        finishTail (tailOut.get() + (size_t) (n & 1) * tailBlock);
        accumulateTail (input, n + 1, 0, tailSliceStart ((int) (k % 8)));
    }
    syncedInput = &input;
    syncedEpoch = input.epoch;
    synced = true;
}

void CabConvolver::syncWith (const CabConvolverInput& input) noexcept
{
    if (! synced || syncedInput != &input || syncedEpoch != input.epoch || nextPosition != input.callStart)
        resync (input);
}

void CabConvolver::emit (const CabConvolverInput& input, int64_t position, int count, float* out) noexcept
{
    const int64_t k = position / headBlock;
    const int offset = (int) (position % headBlock);
    orv::multiplySpectra (work.get(), work.get() + headStride, input.headSpectrum (k), headPartition (0),
                          headAcc.get(), headAcc.get() + headStride, headBins, headStride);
    headFft->inverse (work.get(), work.get() + headStride, workTime.get());
    const float* y = workTime.get() + headBlock + offset;
    if (layout.tailPartitions > 0)
    {
        const float* t = tailOut.get() + (size_t) ((position / tailBlock) & 1) * tailBlock + position % tailBlock;
        for (int i = 0; i < count; ++i)
            out[i] = y[i] + t[i];
    }
    else
    {
        std::memcpy (out, y, (size_t) count * sizeof (float));
    }
}

namespace
{
// The call's pieces: each within one 64-sample block.
template <typename Piece>
void forEachPiece (int64_t start, int64_t end, Piece&& piece) noexcept
{
    for (int64_t position = start; position < end;)
    {
        const int count = (int) std::min<int64_t> (headBlock - position % headBlock, end - position);
        piece (position, count);
        position += count;
    }
}
} // namespace

void CabConvolver::process (const CabConvolverInput& input, float* out) noexcept
{
    syncWith (input);
    forEachPiece (input.callStart, input.callEnd, [&] (int64_t position, int count) {
        const int64_t k = position / headBlock;
        if (k != lastBlock)
            beginBlock (input, k);
        emit (input, position, count, out);
        out += count;
    });
    nextPosition = input.callEnd;
}

// Each convolver's state and output depend only on its own steps and the input's spectra,
// which are the same whenever they are made: the two may run interleaved.
void CabConvolver::processPair (CabConvolver& a, CabConvolver& b, const CabConvolverInput& input, float* outA,
                                float* outB) noexcept
{
    a.syncWith (input);
    b.syncWith (input);
    forEachPiece (input.callStart, input.callEnd, [&] (int64_t position, int count) {
        const int64_t k = position / headBlock;
        const bool beginA = k != a.lastBlock, beginB = k != b.lastBlock;
        if (beginA && beginB)
            beginBlockPair (a, b, input, k);
        else if (beginA)
            a.beginBlock (input, k);
        else if (beginB)
            b.beginBlock (input, k);
        a.emit (input, position, count, outA);
        b.emit (input, position, count, outB);
        outA += count;
        outB += count;
    });
    a.nextPosition = b.nextPosition = input.callEnd;
}
