// The reverb core's sub-block line forms against the per-sample ones they replace: the
// same bits for every delay a ramp or a bad setting can produce, around the wrap, and
// whenever the guards let a sub-block read before (or after) its writes.
#include <gtest/gtest.h>

#include "DSP/FdnLineBlocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace orv::fdn;

uint32_t bits (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

FdnDelayLine filledLine (int length, int writeIndex, unsigned seed)
{
    FdnDelayLine line;
    line.allocate (length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> value (-9.0f, 9.0f);
    for (auto& x : line.buffer)
        x = value (rng);
    line.buffer[(size_t) (length / 2)] = -8.0f;
    line.writeIndex = writeIndex;
    return line;
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Runs a check on the four-lane forms and, where the CPU has AVX2, on the eight-lane ones.
template <typename Check>
void forEachLaneWidth (Check check)
{
    const bool cpuHasAvx2 = avx2::enabled;
    for (bool wide : { false, true })
    {
        if (wide && ! cpuHasAvx2)
            continue;
        avx2::enabled = wide;
        SCOPED_TRACE (wide ? "eight lanes" : "four lanes");
        check();
    }
    avx2::enabled = cpuHasAvx2;
}
} // namespace

TEST (FdnLineBlocks, BlockReadGivesTheSampleReadsBitsForAnyDelay)
{
    forEachLaneWidth ([] {
        const int length = 97;
        // Around the limits (1, length - 3), positions that round onto the wrap, and values no
        // read position can hold.
        const float delays[] = { 1.0f,   0.5f,      0.0f,          -3.0f,          1.0000001f, 2.25f, 17.7f, 93.0f, 94.0f,
                                 500.0f, 3.0e38f,   inf,           -inf,           notANumber,        5.0f,  5.0000005f, 40.999998f,
                                 12.0f,  13.0000005f, 95.99999f,   0.99999994f,    63.5f,      7.0f,  7.25f, 8.0f };
        const int count = (int) std::size (delays);
        for (int firstWrite : { 0, 1, 5, 12, 40, 90, 96 })
            for (int offset = 0; offset < count; offset += 7)
            {
                const auto line = filledLine (length, firstWrite, (unsigned) firstWrite);
                const int n = std::min (count - offset, maxBlock);
                float got[maxBlock], gotClamped[maxBlock];
                readFractionalBlock<false> (line, firstWrite, delays + offset, got, n);
                readFractionalBlock<true> (line, firstWrite, delays + offset, gotClamped, n);
                for (int i = 0; i < n; ++i)
                {
                    const int w = (firstWrite + i) % length;
                    const float want = readFractionalAt (line, w, delays[offset + i]);
                    ASSERT_EQ (bits (got[i]), bits (want)) << "write " << w << " delay " << delays[offset + i];
                    ASSERT_EQ (bits (gotClamped[i]), bits (clamp8f (want))) << "write " << w << " delay " << delays[offset + i];
                }
            }
    });
}

TEST (FdnLineBlocks, HeldDelayReadGivesTheSampleReadsBits)
{
    forEachLaneWidth ([] {
        // One delay over the whole sub-block takes the path without the per-sample guards:
        // positions that cross the wrap, a power of two (where float positions change their
        // step) or round up onto the line's end, and delays outside the line.
        const float delays[] = { 1.0f, 0.25f, -2.0f, 2.25f, 5.0000005f, 12.7f, 31.999998f, 1000.3f, 2047.9f,
                                 2048.0001f, 4095.5f, 4096.3f, 4993.5f, 1.0e9f, inf, -inf };
        for (int length : { 97, 4999 })
            for (int firstWrite : { 0, 3, 20, 70, 96, 2060, 2080, 4100, 4980, 4998 })
            {
                if (firstWrite >= length)
                    continue;
                const auto line = filledLine (length, firstWrite, (unsigned) (firstWrite + length));
                for (float delay : delays)
                    for (int n : { maxBlock, 13 })
                    {
                        float held[maxBlock], got[maxBlock], gotClamped[maxBlock];
                        std::fill (held, held + n, delay);
                        readFractionalBlock<false> (line, firstWrite, held, got, n);
                        readFractionalBlock<true> (line, firstWrite, held, gotClamped, n);
                        for (int i = 0; i < n; ++i)
                        {
                            const int w = (firstWrite + i) % length;
                            const float want = readFractionalAt (line, w, delay);
                            ASSERT_EQ (bits (got[i]), bits (want)) << "length " << length << " write " << w << " delay " << delay;
                            ASSERT_EQ (bits (gotClamped[i]), bits (clamp8f (want))) << "write " << w << " delay " << delay;
                        }
                    }
            }
    });
}

namespace
{
// readFractionalBlock at one delay held over n samples against readFractionalAt, bit for bit.
void expectHeldReadsAsSampleReads (const FdnDelayLine& line, int firstWrite, float delay, int n)
{
    float held[maxBlock], got[maxBlock];
    std::fill (held, held + n, delay);
    readFractionalBlock<true> (line, firstWrite, held, got, n);
    for (int i = 0; i < n; ++i)
    {
        const int w = (firstWrite + i) % line.length;
        ASSERT_EQ (bits (got[i]), bits (clamp8f (readFractionalAt (line, w, delay))))
            << "length " << line.length << " write " << w << " delay " << delay;
    }
}
} // namespace

TEST (FdnLineBlocks, HeldReadsStepBySamplesOnlyWhereFloatPositionsDo)
{
    forEachLaneWidth ([] {
        // Every write position, so every binade edge and the wrap, at delays whose fractions
        // use the whole mantissa.
        const auto line = filledLine (4999, 0, 11u);
        for (int firstWrite = 0; firstWrite < line.length; ++firstWrite)
            for (float delay : { 1.0000001f, 12.7f, 31.3f, 1000.3f, 2047.9f, 4093.77f })
                expectHeldReadsAsSampleReads (line, firstWrite, delay, maxBlock);
    });
    // Past 2^23 positions are whole samples and halves round to even, so a held read no
    // longer steps by one sample.
    FdnDelayLine longLine;
    longLine.allocate ((1 << 23) + 64);
    for (int i = longLine.length - 80; i < longLine.length; ++i)
        longLine.buffer[(size_t) i] = 0.1f * (float) (i % 7);
    forEachLaneWidth ([&longLine] { expectHeldReadsAsSampleReads (longLine, (1 << 23) + 8, 1.5f, maxBlock); });
}

TEST (FdnLineBlocks, AllpassBlockMatchesTheSampleLoopOnBothPaths)
{
    forEachLaneWidth ([] {
        struct Case
        {
            int length;
            float delay, depth;
            int n;
        };
        // Long delays read the whole sub-block first; delays within a sub-block (or a line too
        // short for one) fall back to sample by sample. Depth 0 takes the held-delay form.
        const Case cases[] = { { 400, 120.0f, 6.0f, 32 }, { 400, 33.5f, 0.4f, 32 }, { 400, 20.0f, 3.0f, 32 },
                               { 400, 3.0f, 2.5f, 32 }, { 16, 9.0f, 1.0f, 8 }, { 400, 60.0f, 1.0f, 13 },
                               { 400, 120.3f, 0.0f, 32 }, { 400, 33.0f, 0.0f, 32 }, { 400, 20.5f, 0.0f, 32 },
                               { 16, 9.0f, 0.0f, 8 } };
        for (const auto& c : cases)
        {
            auto blockLine = filledLine (c.length, c.length - 5, 7u);
            for (auto& x : blockLine.buffer)
                x = clamp8f (x);
            auto sampleLine = blockLine;
            std::mt19937 rng (3u);
            std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
            for (int block = 0; block < 40; ++block)
            {
                float x[maxBlock], want[maxBlock], g[maxBlock], m[maxBlock], delays[maxBlock];
                for (int i = 0; i < c.n; ++i)
                {
                    x[i] = (block == 7 && i == 3) ? notANumber : 12.0f * unit (rng);
                    g[i] = 0.7f * unit (rng);
                    m[i] = unit (rng);
                }
                modulatedDelays (c.delay, m, c.depth, delays, c.n);
                for (int i = 0; i < c.n; ++i)
                    want[i] = allpassWith (sampleLine, x[i], g[i], atLeastOne (c.delay + m[i] * c.depth));
                if (c.depth == 0.0f)
                    allpassHeldBlock (blockLine, x, g, c.delay, c.n);
                else
                    allpassBlock (blockLine, x, g, delays, c.n);
                for (int i = 0; i < c.n; ++i)
                    ASSERT_EQ (bits (x[i]), bits (want[i])) << "delay " << c.delay << " block " << block << " sample " << i;
                ASSERT_EQ (blockLine.writeIndex, sampleLine.writeIndex);
                ASSERT_EQ (blockLine.buffer, sampleLine.buffer) << "delay " << c.delay << " block " << block;
            }
        }
    });
}

TEST (FdnLineBlocks, WritingFirstReadsWhatEachSampleWouldHaveRead)
{
    forEachLaneWidth ([] {
        // Written then read at each sample, against written for the whole sub-block and then
        // read, at delays at both ends of what the guard allows.
        const int length = 120, n = 32;
        const float allowed[] = { 2.0f, 2.5f, 40.25f, (float) (length - n - 4) };
        for (float delay : allowed)
            for (int firstWrite : { 0, 60, 100, 119 })
            {
                auto sampleLine = filledLine (length, firstWrite, 11u);
                auto blockLine = sampleLine;
                float x[n], delays[n], want[n], got[n];
                for (int i = 0; i < n; ++i)
                {
                    x[i] = 0.25f * (float) (i - 16);
                    delays[i] = delay + (i % 2 == 1 && delay > 3.0f && delay < 50.0f ? 0.125f : 0.0f);
                }
                ASSERT_TRUE (writesPrecedeReads (blockLine, delays, n)) << delay;
                for (int i = 0; i < n; ++i)
                {
                    writeLine (sampleLine, x[i]);
                    want[i] = readFractional (sampleLine, delays[i]);
                }
                const int first = writeIndexAhead (blockLine, 1);
                writeBlock (blockLine, x, n);
                readFractionalBlock<false> (blockLine, first, delays, got, n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bits (got[i]), bits (want[i])) << "delay " << delays[i] << " write " << firstWrite;
            }

        // Outside those ends (or NaN) the guard sends the stage sample by sample.
        FdnDelayLine line;
        line.allocate (length);
        for (float delay : { 1.5f, (float) (length - n - 3), notANumber })
        {
            float delays[n];
            std::fill (delays, delays + n, delay);
            EXPECT_FALSE (writesPrecedeReads (line, delays, n)) << delay;
        }
    });
}

TEST (FdnLineBlocks, DiffuserBlocksMatchTheirSampleLoops)
{
    forEachLaneWidth ([] {
        // Inputs past the +-8 the stages store, and a NaN, through blocks of every length the
        // core uses and across each stage's wrap.
        for (double fs : { 44100.0, 96000.0 })
            for (bool variant : { false, true })
            {
                FdnDiffuser4 block4, sample4;
                FdnDiffuser3 block3, sample3;
                for (auto* d : { &block4, &sample4 })
                {
                    d->prepare (fs, variant);
                    d->updateDecay (2.5f);
                }
                block3.prepare (fs, variant);
                sample3.prepare (fs, variant);
                std::mt19937 rng (5u);
                std::uniform_real_distribution<float> value (-12.0f, 12.0f);
                for (int blockIndex = 0; blockIndex < 60; ++blockIndex)
                {
                    const int n = blockIndex % 3 == 2 ? 13 : maxBlock;
                    float x[maxBlock], y[maxBlock], x3[maxBlock];
                    for (int i = 0; i < n; ++i)
                        x[i] = x3[i] = (blockIndex == 9 && i == 4) ? notANumber : value (rng);
                    block4.processBlock (x, y, n);
                    block3.processBlock (x3, n);
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ (bits (y[i]), bits (sample4.process (x[i]))) << "block " << blockIndex << " sample " << i;
                        ASSERT_EQ (bits (x3[i]), bits (sample3.process (x[i]))) << "block " << blockIndex << " sample " << i;
                    }
                }
            }
    });
}
