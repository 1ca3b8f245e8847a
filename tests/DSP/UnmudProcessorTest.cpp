// UNMUD: the settled cut follows the 4:1 ratio with its soft knee and 6 dB limit, the cut
// is a bell at the band frequency, and amount 0 leaves the signal alone.
#include <gtest/gtest.h>

#include "DSP/UnmudProcessor.h"
#include "RtGuard.h"

#include <cmath>

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 256;

struct Run
{
    float meterDb = 0.0f;      // the last block's reading
    double inRms = 0.0, outRms = 0.0; // over the last half second
};

// Feeds a sine of the given peak level through the unit for `seconds` and reports the
// settled reading; the settings are applied before every block as the processor does.
Run runTone (UnmudProcessor& u, const UnmudProcessor::Settings& s, float freq, float levelDb, double seconds = 2.0)
{
    const float amp = std::pow (10.0f, levelDb / 20.0f);
    juce::AudioBuffer<float> buf (1, blockSize);
    const int blocks = (int) (seconds * fs / blockSize);
    const int measureFrom = blocks - (int) (0.5 * fs / blockSize);
    Run r;
    double inSum = 0.0, outSum = 0.0;
    long idx = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++idx)
            buf.setSample (0, i, amp * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * (double) idx / fs));
        juce::AudioBuffer<float> in (buf);
        u.settings = s;
        u.process (buf);
        r.meterDb = u.meterGainDb;
        if (b >= measureFrom)
            for (int i = 0; i < blockSize; ++i)
            {
                inSum += (double) in.getSample (0, i) * in.getSample (0, i);
                outSum += (double) buf.getSample (0, i) * buf.getSample (0, i);
            }
    }
    r.inRms = std::sqrt (inSum);
    r.outRms = std::sqrt (outSum);
    return r;
}

UnmudProcessor::Settings settingsFor (float thresholdDb, float kneeDb = 4.0f)
{
    UnmudProcessor::Settings s;
    s.thresholdDb = thresholdDb;
    s.rangeDb = 12.0f;
    s.amount = 1.0f;
    s.link = 0.0f;
    s.kneeDb = kneeDb;
    return s;
}
} // namespace

TEST (UnmudProcessor, LoudLowToneSettlesAtTheLargestCutAndReportsIt)
{
    UnmudProcessor u;
    u.prepare (fs);
    const auto r = runTone (u, settingsFor (-24.0f), 120.0f, -3.0f);

    // 20 dB and more above the threshold asks for more than 6 dB: the cut stops at 6 dB.
    EXPECT_NEAR (r.meterDb, -6.0f, 1.0e-4f);
    EXPECT_NEAR (u.getCurrentCutDb(), 6.0f, 1.0e-4f);
    // The cut is a bell of -6 dB centred on the band: the tone comes out 6 dB lower.
    EXPECT_NEAR (20.0 * std::log10 (r.outRms / r.inRms), -6.0, 0.05);
}

TEST (UnmudProcessor, CutGrowsByThreeQuartersOfTheExcessAboveTheKnee)
{
    // Two tones 3 dB apart, both above the knee and below the limit: 4:1 gives 2.25 dB
    // more cut for the louder one, whatever the detector's exact envelope level.
    UnmudProcessor a, b;
    a.prepare (fs);
    b.prepare (fs);
    const auto quiet = runTone (a, settingsFor (-20.0f), 120.0f, -15.5f);
    const auto loud = runTone (b, settingsFor (-20.0f), 120.0f, -12.5f);
    ASSERT_LT (quiet.meterDb, -1.6f) << "quiet tone must sit above the knee";
    ASSERT_GT (loud.meterDb, -5.9f) << "loud tone must stay below the 6 dB limit";
    EXPECT_NEAR (quiet.meterDb - loud.meterDb, 0.75f * 3.0f, 0.1f);
}

TEST (UnmudProcessor, SoftKneeFollowsItsQuadraticAroundTheThreshold)
{
    // A hard knee reveals the detector's level L for a fixed tone: cut = 0.75 (L - T).
    UnmudProcessor hard;
    hard.prepare (fs);
    const float probeThreshold = -24.0f;
    const auto h = runTone (hard, settingsFor (probeThreshold, 0.0f), 120.0f, -18.0f);
    const float level = probeThreshold + (-h.meterDb) / 0.75f;

    struct Case
    {
        float offsetDb; // level - threshold
        float expectedCut;
    };
    // 4 dB knee: 0 at T - 2, 0.75 (x + 2)^2 / 8 inside, 0.75 x from T + 2 (1.5 dB there).
    const Case cases[] = { { 2.0f, 1.5f }, { 0.0f, 0.375f }, { 1.0f, 0.84375f }, { 4.0f, 3.0f } };
    for (const auto& c : cases)
    {
        UnmudProcessor soft;
        soft.prepare (fs);
        const auto r = runTone (soft, settingsFor (level - c.offsetDb, 4.0f), 120.0f, -18.0f);
        EXPECT_NEAR (-r.meterDb, c.expectedCut, 0.05f) << "level - threshold = " << c.offsetDb;
    }

    UnmudProcessor below;
    below.prepare (fs);
    const auto r = runTone (below, settingsFor (level + 2.5f, 4.0f), 120.0f, -18.0f);
    EXPECT_EQ (r.meterDb, UnmudProcessor::noCutReading) << "below the knee there is no cut";
}

TEST (UnmudProcessor, AmountZeroLeavesTheBufferUntouchedOnceTheRampHasRun)
{
    UnmudProcessor u;
    u.prepare (fs);
    auto s = settingsFor (-24.0f);
    runTone (u, s, 120.0f, -3.0f, 0.5); // cutting 6 dB
    ASSERT_LT (u.meterGainDb, -5.0f);

    s.amount = 0.0f;
    runTone (u, s, 120.0f, -3.0f, 0.1); // the amount ramp (23 ms) runs out
    EXPECT_FALSE (u.isActive());

    juce::Random rng (7);
    juce::AudioBuffer<float> buf (1, blockSize);
    for (int i = 0; i < blockSize; ++i)
        buf.setSample (0, i, rng.nextFloat() * 2.0f - 1.0f);
    const juce::AudioBuffer<float> before (buf);
    u.settings = s;
    u.process (buf);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (buf.getSample (0, i), before.getSample (0, i));
    EXPECT_EQ (u.meterGainDb, -1000.0f);
}

TEST (UnmudProcessor, KeepsListeningThroughSilence)
{
    // After the settings have settled on silence nothing is being cut, yet a bass note that
    // arrives later must still be detected and cut.
    UnmudProcessor u;
    u.prepare (fs);
    const auto quiet = runTone (u, settingsFor (-24.0f), 120.0f, -200.0f, 1.0);
    ASSERT_EQ (quiet.meterDb, UnmudProcessor::noCutReading);
    const auto loud = runTone (u, settingsFor (-24.0f), 120.0f, -3.0f, 1.0);
    EXPECT_NEAR (loud.meterDb, -6.0f, 1.0e-4f);
}

TEST (UnmudProcessor, HighTonesAreNotCut)
{
    UnmudProcessor u;
    u.prepare (fs);
    const auto r = runTone (u, settingsFor (-24.0f), 3000.0f, -3.0f);
    // 3 kHz is far outside the Q 0.5 band: at most a small cut, and little effect on it.
    const float cut = r.meterDb <= UnmudProcessor::noCutReading ? 0.0f : -r.meterDb;
    EXPECT_LT (cut, 2.0f);
    EXPECT_NEAR (20.0 * std::log10 (r.outRms / r.inRms), 0.0, 0.1);
}

TEST (UnmudProcessor, LowSampleRateMovesTheBandBelowNyquist)
{
    UnmudProcessor u;
    u.prepare (200.0);
    EXPECT_FLOAT_EQ (u.getBandFrequency(), 90.0f);
    juce::AudioBuffer<float> buf (1, 64);
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 64; ++i)
            buf.setSample (0, i, std::sin ((float) (b * 64 + i) * 2.5f));
        u.settings = settingsFor (-30.0f);
        u.process (buf);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buf.getSample (0, i)));
    }
}

TEST (UnmudProcessor, ProcessIsAllocationAndLockFree)
{
    UnmudProcessor u;
    u.prepare (fs);
    juce::AudioBuffer<float> buf (1, blockSize);
    for (int i = 0; i < blockSize; ++i)
        buf.setSample (0, i, std::sin ((float) i * 0.016f));
    auto s = settingsFor (-24.0f);
    rt::ScopedCount guard;
    for (int b = 0; b < 200; ++b)
    {
        s.thresholdDb = b % 2 ? -24.0f : -12.0f;
        u.settings = s;
        u.process (buf);
    }
    EXPECT_EQ (guard.counts().total(), 0u);
}
