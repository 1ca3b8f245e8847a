// Cab EQ: band gains and Q measured from the EQ's own filters, the high- and low-pass
// corners at several rates, the bypass (bit-exact by default, crossfaded over 23 ms) and
// the control-rate update that does no work while nothing moves.
#include <gtest/gtest.h>

#include "Processor/CabEq.h"
#include "RtGuard.h"

#include <cmath>

namespace
{
// Live values as the processor's parameter tree would hold them.
struct Knobs
{
    std::atomic<float> hpf { 80.0f }, lpf { 9000.0f }, bypass { 1.0f }, tabBypassCab { 0.0f };
    std::array<std::atomic<float>, CabEq::numBands> bands {};
    std::atomic<bool> changed { false };

    CabEq::Sources sources()
    {
        CabEq::Sources s;
        s.highPassHz = &hpf;
        s.lowPassHz = &lpf;
        for (size_t i = 0; i < bands.size(); ++i)
            s.bandGainsDb[i] = &bands[i];
        s.bypass = &bypass;
        s.tabBypassCab = &tabBypassCab;
        s.changed = &changed;
        return s;
    }
};

double magnitudeDb (const CabEq& eq, int stage, double freq, double fs)
{
    return 20.0 * std::log10 (eq.stageFilter (stage).magnitudeAt (freq, fs));
}

// Runs the EQ over silence long enough for every ramp to settle.
void settle (CabEq& eq, int blockSize = 256, int blocks = 40)
{
    juce::AudioBuffer<float> buf (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        buf.clear();
        eq.updateBypassTarget();
        eq.process (buf, blockSize, 2);
    }
}

// Frequency between lo and hi where the stage's response crosses targetDb (monotonic there).
double crossing (const CabEq& eq, int stage, double fs, double lo, double hi, double targetDb)
{
    const bool rising = magnitudeDb (eq, stage, lo, fs) < magnitudeDb (eq, stage, hi, fs);
    for (int i = 0; i < 80; ++i)
    {
        const double mid = std::sqrt (lo * hi);
        const bool below = magnitudeDb (eq, stage, mid, fs) < targetDb;
        if (below == rising)
            lo = mid;
        else
            hi = mid;
    }
    return std::sqrt (lo * hi);
}

// Q of a peaking band from its half-gain (in dB) points, undoing the bilinear warp:
// the analogue prototype has Q = 1 / (W2 - W1) with W = tan(w / 2) / tan(w0 / 2).
double measuredQ (const CabEq& eq, int stage, double f0, double gainDb, double fs)
{
    const double half = gainDb / 2.0;
    const double f1 = crossing (eq, stage, fs, f0 / 50.0, f0, half);
    const double f2 = crossing (eq, stage, fs, f0, std::min (f0 * 50.0, 0.4999 * fs), half);
    auto warp = [fs, f0] (double f) { return std::tan (juce::MathConstants<double>::pi * f / fs) / std::tan (juce::MathConstants<double>::pi * f0 / fs); };
    return 1.0 / (warp (f2) - warp (f1));
}

struct Prepared
{
    Knobs knobs;
    CabEq eq;
    explicit Prepared (double fs)
    {
        knobs.bypass = 0.0f;
        eq.setSources (knobs.sources());
        eq.prepare (fs, 256);
    }
};
} // namespace

TEST (CabEq, BandGainsAndQAtTheirCentres)
{
    struct Case
    {
        int band;
        float gainDb;
        double expectedQ;
    };
    // Q moves from the base value towards the full-boost or full-cut value with |gain| / 12.
    const Case cases[] = {
        { 4, 12.0f, 0.78 }, { 4, -12.0f, 1.25 }, { 4, 6.0f, 0.69 }, { 0, 12.0f, 0.6 }, { 0, -12.0f, 0.9 },
        { 1, -6.0f, 0.8285 }, { 2, 12.0f, 0.68 }, { 3, -12.0f, 1.2 }, { 5, 12.0f, 0.82 }, { 5, -3.0f, 0.755 },
        { 6, 12.0f, 0.78 }, { 6, -12.0f, 1.08 }, { 7, 12.0f, 0.7 }, { 7, -12.0f, 0.98 },
    };
    for (double fs : { 44100.0, 48000.0, 32000.0 })
        for (const auto& c : cases)
        {
            Prepared p (fs);
            p.knobs.bands[(size_t) c.band] = c.gainDb;
            settle (p.eq);
            const double f0 = CabEq::bandTable()[(size_t) c.band].frequencyHz;
            const int stage = 1 + c.band;
            EXPECT_NEAR (magnitudeDb (p.eq, stage, f0, fs), c.gainDb, 0.01) << "band " << c.band << " at " << fs;
            EXPECT_NEAR (measuredQ (p.eq, stage, f0, c.gainDb, fs), c.expectedQ, 0.01) << "band " << c.band << " at " << fs;
            // The other bands stay flat.
            const int other = 1 + (c.band + 3) % CabEq::numBands;
            EXPECT_NEAR (magnitudeDb (p.eq, other, 1234.0, fs), 0.0, 1.0e-4);
        }
}

TEST (CabEq, HighAndLowPassCornersAtSeveralRates)
{
    struct Case
    {
        double fs;
        float hpf, lpf;
        double expectedLowPassHz;
    };
    // The low-pass is designed at no more than 18 kHz and 0.45 x the rate, and not below 1 kHz.
    const Case cases[] = {
        { 44100.0, 80.0f, 9000.0f, 9000.0 },   { 48000.0, 80.0f, 9000.0f, 9000.0 },   { 32000.0, 80.0f, 9000.0f, 9000.0 },
        { 44100.0, 20.0f, 20000.0f, 18000.0 }, { 48000.0, 400.0f, 20000.0f, 18000.0 }, { 32000.0, 150.0f, 20000.0f, 14400.0 },
        { 48000.0, 80.0f, 500.0f, 1000.0 },
    };
    for (const auto& c : cases)
    {
        Prepared p (c.fs);
        p.knobs.hpf = c.hpf;
        p.knobs.lpf = c.lpf;
        settle (p.eq);
        // Second-order Butterworth (Q 0.707): -3.01 dB at the corner.
        EXPECT_NEAR (crossing (p.eq, CabEq::highPassStage, c.fs, 2.0, 5000.0, -3.0103), c.hpf, c.hpf * 0.002) << c.fs;
        EXPECT_NEAR (crossing (p.eq, CabEq::lowPassStage, c.fs, 100.0, 0.4999 * c.fs, -3.0103), c.expectedLowPassHz,
                     c.expectedLowPassHz * 0.002) << c.fs << " lpf " << c.lpf;
    }
}

TEST (CabEq, BandsStayBelowNyquistAtLowRates)
{
    // At 16 kHz the 8 kHz band would sit on Nyquist: it is designed at 0.45 x 16 kHz.
    Prepared p (16000.0);
    p.knobs.bands[7] = 12.0f;
    p.knobs.bands[6] = -12.0f;
    p.knobs.lpf = 20000.0f;
    settle (p.eq);
    EXPECT_FLOAT_EQ (p.eq.designFrequencyForBand (7), 7200.0f);
    EXPECT_FLOAT_EQ (p.eq.designFrequencyForBand (6), 4000.0f);
    EXPECT_NEAR (magnitudeDb (p.eq, 8, 7200.0, 16000.0), 12.0, 0.01);
    for (int stage = 0; stage < CabEq::numStages; ++stage)
        for (double f : { 50.0, 1000.0, 7000.0, 7900.0 })
            EXPECT_TRUE (std::isfinite (magnitudeDb (p.eq, stage, f, 16000.0))) << stage;

    juce::Random rng (3);
    juce::AudioBuffer<float> buf (1, 256);
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 256; ++i)
            buf.setSample (0, i, rng.nextFloat() - 0.5f);
        p.eq.process (buf, 256, 1);
        for (int i = 0; i < 256; ++i)
            ASSERT_LT (std::abs (buf.getSample (0, i)), 10.0f);
    }
}

TEST (CabEq, DefaultBypassIsBitExactWhileTheFiltersKeepRunning)
{
    Knobs knobs; // "cabEqBypass" on: the default
    knobs.bands[4] = 12.0f;
    CabEq eq;
    eq.setSources (knobs.sources());
    eq.prepare (48000.0, 512);

    juce::Random rng (11);
    juce::AudioBuffer<float> buf (2, 512);
    for (int b = 0; b < 20; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buf.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
        const juce::AudioBuffer<float> before (buf);
        eq.updateBypassTarget();
        eq.process (buf, 512, b % 2 ? 2 : 1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buf.getSample (ch, i), before.getSample (ch, i));
    }
    EXPECT_GT (eq.getDesignCount(), 0u) << "the bypassed EQ still designs and runs its filters";
    EXPECT_NEAR (magnitudeDb (eq, 5, 1000.0, 48000.0), 12.0, 0.01);
}

TEST (CabEq, SwitchingOnCrossfadesOverTwentyThreeMilliseconds)
{
    for (const char* which : { "cabEqBypass", "tabBypassCab" })
    {
        // Reference: the same EQ always on, fed the same signal.
        Knobs onKnobs, testKnobs;
        onKnobs.bypass = 0.0f;
        onKnobs.bands[4] = testKnobs.bands[4] = 12.0f;
        testKnobs.bypass = juce::String (which) == "cabEqBypass" ? 1.0f : 0.0f;
        testKnobs.tabBypassCab = juce::String (which) == "tabBypassCab" ? 1.0f : 0.0f;
        CabEq ref, eq;
        ref.setSources (onKnobs.sources());
        eq.setSources (testKnobs.sources());
        ref.prepare (48000.0, 64);
        eq.prepare (48000.0, 64);

        const int fadeLength = (int) std::floor (48000.0 * 0.023); // 1104
        std::vector<float> dry, wet, out;
        long idx = 0;
        for (int b = 0; b < 60; ++b)
        {
            if (b == 20)
                testKnobs.bypass = testKnobs.tabBypassCab = 0.0f; // switch the EQ on
            juce::AudioBuffer<float> a (1, 64), c (1, 64);
            for (int i = 0; i < 64; ++i, ++idx)
                a.setSample (0, i, std::sin ((float) idx * 0.1309f)); // 1 kHz at 48 kHz
            c.makeCopyOf (a);
            const juce::AudioBuffer<float> in (a);
            ref.updateBypassTarget();
            eq.updateBypassTarget();
            ref.process (c, 64, 1);
            eq.process (a, 64, 1);
            if (b >= 20)
                for (int i = 0; i < 64; ++i)
                {
                    dry.push_back (in.getSample (0, i));
                    wet.push_back (c.getSample (0, i));
                    out.push_back (a.getSample (0, i));
                }
        }
        // The filters ran on the copy while bypassed, so "on" equals the reference exactly
        // once the fade has ended, and in between it is a linear blend.
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double expectedFade = std::min (1.0, (double) (i + 1) / fadeLength);
            if (std::abs (wet[i] - dry[i]) > 0.05f)
            {
                EXPECT_NEAR ((out[i] - dry[i]) / (wet[i] - dry[i]), expectedFade, 2.0e-3) << which << " sample " << i;
            }
            // Bit-exact from the first block that starts after the fade has ended.
            if ((int) i >= (fadeLength + 63) / 64 * 64)
            {
                ASSERT_EQ (out[i], wet[i]) << which << " sample " << i;
            }
        }
    }
}

TEST (CabEq, NoCoefficientWorkWhileNothingMoves)
{
    Prepared p (48000.0);
    settle (p.eq);
    const auto designed = p.eq.getDesignCount();
    settle (p.eq);
    EXPECT_EQ (p.eq.getDesignCount(), designed) << "still knobs, no flag";

    p.knobs.changed = true; // a forced pass only advances ramps; nothing has moved
    settle (p.eq, 256, 2);
    EXPECT_EQ (p.eq.getDesignCount(), designed);
    EXPECT_FALSE (p.knobs.changed.load()) << "the update takes the flag";

    p.knobs.bands[2] = 5.0f; // a moving knob redesigns its band along the ramp
    settle (p.eq, 64, 40);
    const auto afterMove = p.eq.getDesignCount();
    EXPECT_GT (afterMove, designed + 10);
    EXPECT_LE (afterMove, designed + 18) << "one band design per 64-sample chunk at most";
    EXPECT_NEAR (magnitudeDb (p.eq, 3, 250.0, 48000.0), 5.0, 0.01);
    settle (p.eq);
    EXPECT_EQ (p.eq.getDesignCount(), afterMove);
}

TEST (CabEq, RateChangeBetweenPreparationsRedesignsEveryStage)
{
    Prepared p (44100.0);
    p.knobs.bands[7] = 6.0f;
    settle (p.eq);
    p.eq.prepare (96000.0, 256);
    const auto before = p.eq.getDesignCount();
    settle (p.eq, 64, 1);
    EXPECT_EQ (p.eq.getDesignCount(), before + CabEq::numStages);
    EXPECT_NEAR (magnitudeDb (p.eq, 8, 8000.0, 96000.0), 6.0, 0.01);
}

TEST (CabEq, ProcessIsAllocationAndLockFree)
{
    Prepared p (48000.0);
    juce::AudioBuffer<float> buf (2, 256);
    rt::ScopedCount guard;
    for (int b = 0; b < 100; ++b)
    {
        p.knobs.bands[(size_t) (b % 8)] = (float) (b % 25) - 12.0f;
        p.knobs.lpf = 2000.0f + 100.0f * (float) b;
        p.knobs.bypass = (b / 10) % 2 ? 1.0f : 0.0f;
        for (int i = 0; i < 256; ++i)
            buf.setSample (0, i, std::sin ((float) i)), buf.setSample (1, i, std::cos ((float) i));
        p.eq.updateBypassTarget();
        p.eq.process (buf, 256, b % 3 ? 2 : 1);
    }
    EXPECT_EQ (guard.counts().total(), 0u);
}
