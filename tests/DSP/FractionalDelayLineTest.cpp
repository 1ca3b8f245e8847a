/*
 * Checks the fractional delay line in two stages, both by exact float equality. Random
 * single-sample calls and one mono block are first run through it and through JUCE's DelayLine.
 * Its own popSample and pushSample then serve as the reference for the block calls, with two
 * equally prepared lines fed the same input. In that second stage every pop comes before its push,
 * since a block call reads all its outputs before any of its inputs is in the ring.
 */
#include <gtest/gtest.h>

#include "DSP/FractionalDelayLine.h"

#include <cmath>
#include <functional>
#include <random>

namespace
{
// The same random pushes, pops, delay changes and resets through ours and JUCE's.
template <orv::Interpolation Kind, typename Juce>
void compareWithJuce (int maxDelay)
{
    orv::FractionalDelayLine<Kind> ours (maxDelay);
    Juce theirs (maxDelay);
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    ours.prepare (spec);
    theirs.prepare (spec);

    std::mt19937 rng (1);
    // Delays are drawn up to two samples past maxDelay. setDelay gets them cut to maxDelay, while
    // the explicit pops get half, which for maxDelay 0 can still exceed the line.
    std::uniform_real_distribution<float> value (-1.0f, 1.0f), delay (0.0f, (float) maxDelay + 2.0f);
    for (int step = 0; step < 20000; ++step)
    {
        // Alternating channels shows up any ring position that one channel shares with the other.
        const int ch = step % 2;
        const float x = value (rng);
        switch (rng() % 8)
        {
            case 0: { const float d = delay (rng); ours.setDelay (std::min (d, (float) maxDelay)); theirs.setDelay (std::min (d, (float) maxDelay)); break; }
            // The false leaves the read position where it is, so this extra pop must not shift the
            // later ones.
            case 1: { const float d = delay (rng) * 0.5f; ASSERT_EQ (ours.popSample (ch, d, false), theirs.popSample (ch, d, false)); break; }
            // Only 21 of the 20000 steps are multiples of 997, and the draw must also be 2, so
            // resets are rare and long runs build up between them.
            case 2: if (step % 997 == 0) { ours.reset(); theirs.reset(); } break;
            // Five draws in eight land here. The push comes first, so a delay of 0 returns the
            // sample just pushed.
            default: ours.pushSample (ch, x); theirs.pushSample (ch, x); ASSERT_EQ (ours.popSample (ch), theirs.popSample (ch)) << step; break;
        }
    }
    std::vector<float> a (300), b (300);
    for (auto& v : a)
        v = value (rng);
    b = a;
    float* pa = a.data();
    juce::dsp::AudioBlock<float> block (&pa, 1, a.size());
    orv::FractionalDelayLine<Kind> oursMono (maxDelay);
    Juce theirsMono (maxDelay);
    oursMono.prepare ({ 48000.0, 300, 1 });
    theirsMono.prepare ({ 48000.0, 300, 1 });
    // 3.25 is more than the maxDelay of 0 and 3, so for those sizes both lines must also treat an
    // overlong delay alike.
    oursMono.setDelay (3.25f);
    theirsMono.setDelay (3.25f);
    theirsMono.process (juce::dsp::ProcessContextReplacing<float> (block));
    oursMono.process (b.data(), 0, (int) b.size());
    EXPECT_EQ (a, b);
}
} // namespace

TEST (FractionalDelayLine, IsJuceDelayLineSampleForSample)
{
    using namespace juce::dsp;
    // At 1000, about 6250 pushes reach each channel (20000 * 5/8 / 2), enough to go round the ring
    // some six times.
    for (int maxDelay : { 0, 3, 17, 1000 })
    {
        compareWithJuce<orv::Interpolation::linear, DelayLine<float, DelayLineInterpolationTypes::Linear>> (maxDelay);
        compareWithJuce<orv::Interpolation::lagrange3rd, DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd>> (maxDelay);
    }
}

namespace
{
// Blocks of pops before pushes against pops and pushes in turn, through every wrap of the
// ring (the line is short, the run long) and at delays from the block length up: the
// block read whole, in pieces, or in pieces with the pushes in runs.
enum class BlockForm
{
    whole,
    inPieces,
    inPiecesPushedInRuns
};

template <orv::Interpolation Kind>
void compareBlockWithTurns (int maxDelay, float delay, int blockLength, BlockForm form = BlockForm::whole)
{
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    orv::FractionalDelayLine<Kind> blocks (maxDelay), turns (maxDelay);
    blocks.prepare (spec);
    turns.prepare (spec);
    blocks.setDelay (delay);
    turns.setDelay (delay);
    // The block calls need this to hold: otherwise a late sample of the block would have to read
    // an input that is not pushed yet.
    ASSERT_TRUE (blocks.canPopBlock (blockLength)) << delay;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> x ((size_t) blockLength), y ((size_t) blockLength);
    // For maxDelay 100 and blocks of 32 this is 300 / 32 + 8 = 17 blocks, or 544 samples per
    // channel, over five times the line's length.
    for (int block = 0; block < 3 * maxDelay / blockLength + 8; ++block)
        for (int ch = 0; ch < 2; ++ch)
        {
            for (auto& v : x)
                v = value (rng);
            // The piecewise calls are compiled for lagrange3rd only. With linear, a form other
            // than whole would leave y unwritten, so linear callers keep the default.
            if constexpr (Kind == orv::Interpolation::lagrange3rd)
            {
                if (form == BlockForm::inPieces)
                    blocks.popThenPushBlockInPieces (ch, x.data(), y.data(), blockLength);
                if (form == BlockForm::inPiecesPushedInRuns)
                {
                    // The read only fills y; the skip then pushes x and moves the line on.
                    // Together they must equal one popThenPushBlock.
                    blocks.readBlockInPieces (ch, y.data(), blockLength);
                    blocks.skipBlockInRuns (ch, x.data(), blockLength);
                }
            }
            if (form == BlockForm::whole)
                blocks.popThenPushBlock (ch, x.data(), y.data(), blockLength);
            for (int i = 0; i < blockLength; ++i)
            {
                // Popping before pushing makes a delay of d reach the input d samples before x[i].
                const float expected = turns.popSample (ch);
                turns.pushSample (ch, x[(size_t) i]);
                ASSERT_EQ (y[(size_t) i], expected) << "delay " << delay << " block " << block << " sample " << i;
            }
        }
}
} // namespace

TEST (FractionalDelayLine, BlockOfPopsThenPushesIsPopsAndPushesInTurn)
{
    struct Case { int maxDelay; float delay; int blockLength; };
    // Lagrange shifts its whole part down by one, so 33.5 with 32, 20.6 with 19 and 2.25 with 1
    // sit exactly at the limit: whole parts 32, 19 and 1. The delays 97.75 and 99 test the far end
    // of the line.
    for (const Case c : { Case { 100, 34.0f, 32 }, Case { 100, 33.5f, 32 }, Case { 100, 97.75f, 32 }, Case { 100, 99.0f, 32 },
                          Case { 1000, 500.3f, 32 }, Case { 64, 20.6f, 19 }, Case { 64, 2.25f, 1 } })
    {
        compareBlockWithTurns<orv::Interpolation::lagrange3rd> (c.maxDelay, c.delay, c.blockLength);
        compareBlockWithTurns<orv::Interpolation::lagrange3rd> (c.maxDelay, c.delay, c.blockLength, BlockForm::inPieces);
        compareBlockWithTurns<orv::Interpolation::lagrange3rd> (c.maxDelay, c.delay, c.blockLength, BlockForm::inPiecesPushedInRuns);
        compareBlockWithTurns<orv::Interpolation::linear> (c.maxDelay, c.delay, c.blockLength);
    }
    orv::FractionalDelayLine<orv::Interpolation::lagrange3rd> line (100);
    line.setDelay (32.5f); // whole part 31 after the interpolator's shift
    // Pop 31 of the block, counting from 0, would need input 31 - 31 = 0 of the same block. A
    // block of 31 ends at pop 30, which reaches back to the last input before the block.
    EXPECT_FALSE (line.canPopBlock (32));
    EXPECT_TRUE (line.canPopBlock (31));
}

namespace
{
// Blocks of reads at moving positions, then pushes, against pops at those positions and
// pushes in turn: through every wrap of the ring, with reads as close as the block allows
// (sample i at i + 2) and as far as the line holds.
template <orv::Interpolation Kind>
void compareMovingReadsWithTurns (int maxDelay, int blockLength, float nearest,
                                  const std::function<float (int sample, float lowest)>& position = {})
{
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 1 };
    orv::FractionalDelayLine<Kind> blocks (maxDelay), turns (maxDelay);
    blocks.prepare (spec);
    turns.prepare (spec);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f), unit (0.0f, 1.0f);
    std::vector<float> x ((size_t) blockLength), y ((size_t) blockLength), positions ((size_t) blockLength);
    for (int block = 0; block < 3 * maxDelay / blockLength + 8; ++block)
    {
        for (int i = 0; i < blockLength; ++i)
        {
            // Each sample further into the block must read one sample further back, because none
            // of the block's earlier inputs is in the ring yet.
            const float lowest = (float) i + nearest;
            const float u = unit (rng);
            // An empty position function selects the random mix: a fifth at the nearest place, a
            // tenth at maxDelay, the rest between. With i = 0, nearest 2 and maxDelay 100, u = 0.5
            // gives 2 + 0.5 * 98 = 51. A given function gets a sample count that runs on across
            // blocks, so its glides do not restart.
            positions[(size_t) i] = position ? position (block * blockLength + i, lowest)
                                    : u < 0.2f ? lowest : (u > 0.9f ? (float) maxDelay : lowest + u * ((float) maxDelay - lowest));
            x[(size_t) i] = value (rng);
        }
        // All reads are done before skipBlock pushes the inputs, so the positions count from the
        // state at the start of the block.
        blocks.readBlockAt (0, positions.data(), y.data(), blockLength);
        blocks.skipBlock (0, x.data(), blockLength);
        for (int i = 0; i < blockLength; ++i)
        {
            const float expected = turns.popSample (0, positions[(size_t) i]);
            turns.pushSample (0, x[(size_t) i]);
            ASSERT_EQ (y[(size_t) i], expected) << "block " << block << " sample " << i << " at " << positions[(size_t) i];
        }
    }
}
} // namespace

TEST (FractionalDelayLine, BlockOfMovingReadsThenPushesIsPopsAndPushesInTurn)
{
    for (const int blockLength : { 32, 7, 1 })
    {
        compareMovingReadsWithTurns<orv::Interpolation::lagrange3rd> (100, blockLength, 2.0f);
        compareMovingReadsWithTurns<orv::Interpolation::lagrange3rd> (1000, blockLength, 2.0f);
        // Linear may read one sample closer than Lagrange, which also uses the neighbour on the
        // newer side of the position.
        compareMovingReadsWithTurns<orv::Interpolation::linear> (100, blockLength, 1.0f);
    }
}

// Positions that glide, rest or sit beyond the line's end read many samples in a row at one
// whole part, the reads of one such stretch often crossing the ring's end.
TEST (FractionalDelayLine, GlidingReadsThenPushesArePopsAndPushesInTurn)
{
    struct Glide
    {
        const char* name;
        std::function<float (int sample, float lowest)> position;
    };
    const int maxDelay = 300;
    // The inner lambda copies maxDelay and rate because it outlives this call. Positions swing
    // between 40 and 300, and 40 clears the nearest place a block of 32 allows, 31 + 2 = 33. The
    // steepest slope is 130 * rate: about 0.09 samples per sample at 0.0007 and 0.78 at 0.006.
    const auto sway = [maxDelay] (double rate) {
        return [maxDelay, rate] (int t, float) { return 40.0f + (float) (0.5 * (1.0 - std::cos (rate * t))) * ((float) maxDelay - 40.0f); };
    };
    const Glide glides[] = {
        { "slow sway", sway (0.0007) },
        { "sway near one sample per sample", sway (0.006) },
        { "whole samples", [] (int t, float) { return 40.0f + (float) ((t / 45) % 200); } },
        { "held", [] (int, float) { return 123.25f; } },
        { "the nearest the block allows", [] (int, float lowest) { return lowest; } },
        { "beyond the end", [maxDelay] (int t, float) { return (float) maxDelay + (t % 3 == 0 ? 0.0f : 7.5f); } },
    };
    for (const auto& glide : glides)
        for (const int blockLength : { 32, 29, 7, 1 })
        {
            // The helper's own messages give only block, sample and position, so the trace adds
            // which glide and block length failed.
            SCOPED_TRACE (::testing::Message() << glide.name << ", blocks of " << blockLength);
            compareMovingReadsWithTurns<orv::Interpolation::lagrange3rd> (maxDelay, blockLength, 2.0f, glide.position);
        }
}
