// Zero-latency partitioned convolution for the cab slots. The input side (the time window,
// its forward FFTs and the rings of past input spectra) is one CabConvolverInput per signal,
// shared by every convolver that hears it: both cab slots of a chain, and both halves of a
// crossfade. A CabConvolver holds one impulse response's spectra and what it has summed so far.
//
// Overlap-save with uniform 64-sample partitions (FFT 128) covers impulse responses up to
// 4096 taps. Longer ones keep 16 such partitions for their first 1024 taps and run the rest
// in 512-sample partitions (FFT 1024) delayed by 1024 samples, so the work for one 512-sample
// block is spread over the eight 64-sample blocks before its output is due. Calls may have
// any length up to the input's promise; the cost per sample does not depend on it.
#pragma once

#include "DSP/AlignedArray.h"
#include "DSP/RealFft.h"

#include <cstdint>
#include <memory>

namespace cabconv
{
constexpr int headBlock = 64;
constexpr int headFftSize = 2 * headBlock;
constexpr int headStride = 80;        // floats from real to imaginary parts: 65 bins, padded
constexpr int headBins = 72;          // bins the loops run over (the padding is zero)
constexpr int tailBlock = 512;
constexpr int tailFftSize = 2 * tailBlock;
constexpr int tailStride = 528;       // 513 bins, padded
constexpr int tailBins = 520;
constexpr int uniformMaxTaps = 4096;  // up to here every partition is 64 samples
constexpr int headTapsBeforeTail = 2 * tailBlock; // the tail's delay: its first block's work fits before its output
constexpr int maxUniformPartitions = uniformMaxTaps / headBlock;

struct Layout
{
    int headPartitions = 0;
    int tailPartitions = 0;
};

// How an impulse response of `taps` samples is partitioned.
Layout layoutFor (int taps) noexcept;
} // namespace cabconv

class CabConvolverInput
{
public:
    // Preparing thread (allocates): calls of up to maxBlockSize samples, impulse responses
    // of up to maxIrTaps samples.
    void prepare (int maxBlockSize, int maxIrTaps);
    bool isPrepared() const noexcept { return maxBlock > 0; }
    int getMaxBlockSize() const noexcept { return maxBlock; }
    int getMaxIrTaps() const noexcept { return maxTaps; }

    // Audio thread. Forgets every sample heard so far; convolvers start again from silence.
    void reset() noexcept;

    // Audio thread. Takes the next n samples (0 < n <= the prepared maximum); every
    // convolver reading this input then produces its output for exactly these samples.
    void push (const float* x, int n) noexcept;

    // The 512-sample blocks' spectra serve only convolvers with a tail stage, so they are made
    // when first read, and as each block completes once a convolver with a tail has read them
    // or wantTail was called (until the next prepare). Made late or on time, a spectrum is the
    // same. Audio thread, or the preparing thread while no block is processed.
    void wantTail() noexcept { tailWanted = true; }
    // Audio thread, after the push: makes up to `budget` of the spectra that a convolver with
    // `partitions` tail partitions starting with this push would read at once; true when none
    // is left to make.
    bool prepareTailFor (int partitions, int budget) noexcept;

private:
    friend class CabConvolver;

    int64_t blocksCompleted() const noexcept { return callEnd / cabconv::headBlock; }
    int64_t tailBlocksCompleted() const noexcept { return callEnd / cabconv::tailBlock; }
    // Spectrum of the window ending with 64-sample block k (the newest block may be partial).
    const float* headSpectrum (int64_t k) const noexcept;
    // Spectrum of the window ending with 512-sample block m (made by ensureTailSpectra).
    const float* tailSpectrum (int64_t m) const noexcept;
    // Makes the spectra of the complete blocks [from, to) not made yet, within the ring's reach.
    void ensureTailSpectra (int64_t from, int64_t to) const noexcept;
    void makeTailSpectrum (int64_t m) const noexcept;
    int64_t missingTailSpectra (int64_t from, int64_t to) const noexcept;

    void completeHeadBlock (int64_t k) noexcept;
    void completeTailBlock (int64_t position) noexcept;

    int maxBlock = 0, maxTaps = 0;
    int headRingSize = 0, tailRingSize = 0;
    const orv::RealFft* headFft = nullptr;
    const orv::RealFft* tailFft = nullptr;

    AlignedArray<float> headWindow;  // [previous block | current block, zeros after its end]
    AlignedArray<float> headRing;    // spectra, 2 x headStride floats each
    AlignedArray<float> partial;     // spectrum of the unfinished block at the end of the last call
    AlignedArray<float> tailHistory; // the input by position, tailRingSize + 2 blocks of 512
    // The tail spectra are a cache of the history: made from const readers on the audio thread.
    mutable AlignedArray<float> tailWindow; // [block m - 1 | block m] for the spectrum of m
    mutable AlignedArray<float> tailRing;   // 2 x tailStride floats each
    mutable int64_t tailMadeFrom = 0, tailMadeTo = 0; // the ring holds the spectra of [from, to)
    mutable bool tailWanted = false;

    int64_t callStart = 0, callEnd = 0; // samples since the last reset
    uint32_t epoch = 0;                 // counts resets, so convolvers notice one
};

class CabConvolver
{
public:
    // Message thread (allocates; plans the FFTs on first use). The impulse response is used
    // as given (already trimmed, resampled and normalised); taps beyond maxTaps are dropped.
    // Null for an empty response.
    static std::unique_ptr<CabConvolver> create (const float* ir, int length, int maxTaps);

    int getIrSize() const noexcept { return irSize; }
    int getTailPartitions() const noexcept { return layout.tailPartitions; }

    // Any thread that owns the convolver. The next process starts from the input's history.
    void reset() noexcept { synced = false; }

    // Audio thread. Writes the convolution for the samples of the input's last push to out.
    // A convolver that skipped pushes (or is new) first catches up from the input's history.
    void process (const CabConvolverInput& input, float* out) noexcept;
    // Audio thread. a.process (input, outA), then b.process (input, outB), with the same bits;
    // where both begin a 64-sample block, their sums share one pass over the input's spectra.
    static void processPair (CabConvolver& a, CabConvolver& b, const CabConvolverInput& input, float* outA,
                             float* outB) noexcept;

private:
    CabConvolver() = default;

    const float* headPartition (int j) const noexcept { return headSpectra.get() + (size_t) j * 2 * cabconv::headStride; }
    const float* tailPartition (int j) const noexcept { return tailSpectra.get() + (size_t) j * 2 * cabconv::tailStride; }

    void resync (const CabConvolverInput& input) noexcept;
    void syncWith (const CabConvolverInput& input) noexcept;
    void beginBlock (const CabConvolverInput& input, int64_t k) noexcept;
    static void beginBlockPair (CabConvolver& a, CabConvolver& b, const CabConvolverInput& input, int64_t k) noexcept;
    void accumulateHead (const CabConvolverInput& input, int64_t k) noexcept;
    void accumulateTail (const CabConvolverInput& input, int64_t n, int first, int end) noexcept;
    void tailStep (const CabConvolverInput& input, int64_t k) noexcept;
    static void tailStepPair (CabConvolver& a, CabConvolver& b, const CabConvolverInput& input, int64_t k) noexcept;
    // The output for `count` samples from `position`, within block position / 64 (begun).
    void emit (const CabConvolverInput& input, int64_t position, int count, float* out) noexcept;
    void finishTail (float* destination) noexcept;
    int tailSliceStart (int q) const noexcept { return (q * layout.tailPartitions) / 8; }

    int irSize = 0;
    cabconv::Layout layout;
    const orv::RealFft* headFft = nullptr;
    const orv::RealFft* tailFft = nullptr;
    AlignedArray<float> headSpectra, tailSpectra; // scaled by 1/FFT size

    // Audio-thread state.
    bool synced = false;
    const CabConvolverInput* syncedInput = nullptr;
    uint32_t syncedEpoch = 0;
    int64_t nextPosition = 0;
    int64_t lastBlock = -1;
    AlignedArray<float> headAcc;   // partitions 1.. of lastBlock
    AlignedArray<float> work;      // spectrum, then time samples
    AlignedArray<float> workTime;
    AlignedArray<float> tailAcc;   // the next 512-sample block's sum so far
    AlignedArray<float> tailWork;
    AlignedArray<float> tailOut;   // two 512-sample blocks: the one playing and the next
};
