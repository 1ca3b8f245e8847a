// The reverb core's taper and seeded jitter against values worked out here, its silence and
// fault behaviour, and its refusal to fail a prepare it cannot allocate for.
#include <gtest/gtest.h>

#include "DSP/FdnReverbCore.h"
#include "RtGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Written out here from the published lowbias32 finaliser.
uint32_t hash (uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

double factor (int seedIndex, int salt, double amount)
{
    const double u = (double) (hash ((uint32_t) (seedIndex + salt)) & 0xffffffU) / 16777216.0;
    return (2.0 * u - 1.0) * amount + 1.0;
}
} // namespace

TEST (FdnReverbCore, TaperPassesItsThreePointsAndInvertsItself)
{
    EXPECT_NEAR (mapLogTaper (0.0f, 0.1f, 3.0f, 10.0f), 0.1f, 1e-6f);
    EXPECT_NEAR (mapLogTaper (0.5f, 0.1f, 3.0f, 10.0f), 3.0f, 1e-4f);
    EXPECT_NEAR (mapLogTaper (1.0f, 0.1f, 3.0f, 10.0f), 10.0f, 1e-4f);
    EXPECT_NEAR (logTaperMap (3.0f, 0.1f, 3.0f, 10.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (mapLogTaper (0.5f, 0.1f, 4.0f, 10.0f), 4.0f, 1e-4f);

    // A middle at the geometric mean makes the taper plainly exponential: lo x (hi/lo)^q.
    for (double q : { 0.1, 0.25, 0.6, 0.9 })
        EXPECT_NEAR (mapLogTaper ((float) q, 0.1f, 1.0f, 10.0f), 0.1 * std::pow (100.0, q), 1e-4 * std::pow (100.0, q)) << q;

    // Round trips across the range.
    for (float p = 0.0f; p <= 1.0f; p += 0.125f)
        EXPECT_NEAR (logTaperMap (mapLogTaper (p, 1.2f, 4.6f, 6.0f), 1.2f, 4.6f, 6.0f), p, 1e-4f) << p;

    // A minimum below 0.025 acts as 0.025; positions outside 0..1 are held.
    EXPECT_NEAR (mapLogTaper (0.0f, 0.005f, 4.0f, 10.0f), 0.025f, 1e-7f);
    EXPECT_NEAR (mapLogTaper (-3.0f, 0.1f, 3.0f, 10.0f), 0.1f, 1e-6f);
    EXPECT_NEAR (mapLogTaper (7.0f, 0.1f, 3.0f, 10.0f), 10.0f, 1e-4f);
    // A middle outside minimum + 0.01 .. maximum - 0.01 is pulled inside first; pulled up
    // against the maximum its exponent falls below 0.05 and the taper turns plainly
    // exponential (1 at the centre of 0.1 .. 10).
    EXPECT_NEAR (mapLogTaper (0.5f, 0.1f, 0.02f, 10.0f), 0.11f, 1e-5f);
    EXPECT_NEAR (mapLogTaper (0.5f, 0.1f, 50.0f, 10.0f), 1.0f, 1e-4f);
    // A range of no width (the maximum is floored at minimum + 0.05, which is no range at
    // all for a large minimum) gives the minimum and position 0.
    EXPECT_EQ (mapLogTaper (0.7f, 1000.0f, 1000.0f, 0.0f), 1000.0f);
    EXPECT_EQ (logTaperMap (5.0f, 1000.0f, 1000.0f, 1000.0f), 0.0f);
    EXPECT_EQ (logTaperMap (1.2f, 1.2f, 4.6f, 6.0f), 0.0f);
}

TEST (FdnReverbCore, OnePoleCoefficientClampsItsInputs)
{
    EXPECT_NEAR (onePoleCoefficient (1000.0f, 48000.0f), 1.0 - std::exp (-2.0 * M_PI * 1000.0 / 48000.0), 1e-6);
    EXPECT_NEAR (onePoleCoefficient (5.0f, 48000.0f), 1.0 - std::exp (-2.0 * M_PI * 20.0 / 48000.0), 1e-6);
    EXPECT_FLOAT_EQ (onePoleCoefficient (20000.0f, 100.0f), 0.999f);
}

TEST (FdnReverbCore, JitterMatchesTheSeededHash)
{
    struct Case
    {
        float seed;
        int index;
    };
    // 0.5 x 1023 = 511.5 rounds to the even 512.
    const Case cases[] = { { 0.37f, 379 }, { 0.79f, 808 }, { 1.0f, 1023 }, { 0.0f, 0 }, { 0.5f, 512 }, { -2.0f, 0 }, { 9.0f, 1023 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (FdnReverbCore::seedIndexFor (c.seed), c.index) << c.seed;

        FdnReverbCore core;
        FdnReverbParams p;
        p.seed = c.seed;
        core.setParameters (p);
        const auto& j = core.getJitter();
        const double outAmounts[4] = { 0.05, 0.05, 0.06, 0.06 };
        const double echoAmounts[4] = { 0.08, 0.08, 0.045, 0.045 };
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR (j.outputTaps[(size_t) i], factor (c.index, 4609 + i, outAmounts[i]), 1e-6) << c.seed;
            EXPECT_NEAR (j.echoTaps[(size_t) i], factor (c.index, 4618 + i, echoAmounts[i]), 1e-6) << c.seed;
            EXPECT_EQ (j.signs[(size_t) i], factor (c.index, 4625 + i, 1.0) >= 1.0 ? 1.0f : -1.0f) << c.seed;
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (j.earlyTaps[(size_t) i], factor (c.index, 4613 + i, 0.09), 1e-6) << c.seed;
    }
}

TEST (FdnReverbCore, JitterIsRedrawnOnlyForANewSeedIndex)
{
    FdnReverbCore core;
    FdnReverbParams p;
    p.seed = 0.37f;
    core.setParameters (p);
    const auto before = core.getJitter();
    p.seed = 0.3702f; // same index, 379
    core.setParameters (p);
    EXPECT_EQ (core.getJitter().outputTaps, before.outputTaps);
    p.seed = 0.38f;
    core.setParameters (p);
    EXPECT_NE (core.getJitter().outputTaps, before.outputTaps);
}

TEST (FdnReverbCore, BlocksCompareByValueAndNaNNeverMatches)
{
    FdnReverbParams a, b;
    EXPECT_TRUE (a.equals (b));
    b.tailDelayMs = 231.0f;
    EXPECT_FALSE (a.equals (b));
    a.levelDb = b.levelDb = std::numeric_limits<float>::quiet_NaN();
    b.tailDelayMs = a.tailDelayMs;
    EXPECT_FALSE (a.equals (b));
}

TEST (FdnReverbCore, SilenceInGivesExactSilenceOut)
{
    FdnReverbCore core;
    core.prepare (48000.0);
    FdnReverbParams p;
    p.decay = 0.9f;
    core.setParameters (p);
    std::vector<float> l (256), r (256);
    for (int b = 0; b < 400; ++b)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        if (b == 100)
            core.setParameters (FdnReverbParams {}); // ramps moving must not leak anything either
        if (b % 2)
            core.processStereo (l.data(), r.data(), 256);
        else
            core.processMono (l.data(), 256);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (l[(size_t) i], 0.0f);
            ASSERT_EQ (r[(size_t) i], 0.0f);
        }
    }
}

TEST (FdnReverbCore, ResetSoundsLikeAFreshCore)
{
    // After long loud use (every line has wrapped) a reset core answers an impulse exactly
    // as a newly prepared one does: nothing of the old sound is left to read.
    FdnReverbParams p;
    p.decay = 1.0f;
    p.loopDelayMs = 500.0f;
    p.tailDelayMs = 480.0f;
    p.outputTap4Ms = 350.0f;
    FdnReverbCore used, fresh;
    for (auto* core : { &used, &fresh })
    {
        core->prepare (8000.0); // short lines: 13 s of use wraps them
        core->setParameters (p);
    }
    std::vector<float> l (4000), r (4000);
    juce::Random rng (1);
    for (int b = 0; b < 26; ++b)
    {
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = rng.nextFloat() - 0.5f, r[i] = rng.nextFloat() - 0.5f;
        used.processStereo (l.data(), r.data(), (int) l.size());
    }
    std::fill (l.begin(), l.end(), 0.0f); // let the fresh core's ramps settle the same way
    for (int b = 0; b < 26; ++b)
    {
        std::fill (r.begin(), r.end(), 0.0f);
        fresh.processStereo (l.data(), r.data(), (int) l.size());
    }
    used.reset();
    fresh.reset();

    std::vector<float> ul (8000, 0.0f), ur (8000, 0.0f);
    ul[10] = ur[10] = 1.0f;
    auto fl = ul, fr = ur;
    used.processStereo (ul.data(), ur.data(), 8000);
    fresh.processStereo (fl.data(), fr.data(), 8000);
    EXPECT_EQ (ul, fl);
    EXPECT_EQ (ur, fr);
}

TEST (FdnReverbCore, ANaNInputLeavesTheCoreHealthy)
{
    FdnReverbCore core;
    core.prepare (48000.0);
    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    l[10] = std::numeric_limits<float>::quiet_NaN();
    r[11] = std::numeric_limits<float>::infinity();
    l[20] = r[20] = 0.8f;
    core.processStereo (l.data(), r.data(), 512);
    // dryGain 0: the wet part of every sample is finite (0 x NaN aside, the dry share).
    for (int i = 12; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i])) << i;

    double energy = 0.0;
    for (int b = 0; b < 100; ++b)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        core.processStereo (l.data(), r.data(), 512);
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]));
            energy += (double) l[(size_t) i] * l[(size_t) i];
        }
    }
    EXPECT_GT (energy, 1e-4) << "the core still rings after the bad samples";
}

TEST (FdnReverbCore, ZeroCountChangesNothingAndWidthZeroIsMono)
{
    FdnReverbCore core;
    core.prepare (48000.0);
    FdnReverbParams p;
    p.width = 0.0f;
    core.setParameters (p);
    float l = 0.25f, r = -0.5f;
    core.processStereo (&l, &r, 0);
    EXPECT_EQ (l, 0.25f);
    EXPECT_EQ (r, -0.5f);

    std::vector<float> a (4096, 0.0f), b (4096, 0.0f);
    juce::Random rng (2);
    for (int i = 0; i < 4096; ++i)
        a[(size_t) i] = rng.nextFloat() - 0.5f, b[(size_t) i] = rng.nextFloat() - 0.5f;
    for (int k = 0; k < 4; ++k)
        core.processStereo (a.data(), b.data(), 4096);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << i;
}

TEST (FdnReverbCore, WetAndDryGainsOfZeroGiveSilence)
{
    FdnReverbCore core;
    core.prepare (44100.0);
    FdnReverbParams p;
    p.wetGain = 0.0f;
    p.dryGain = 0.0f;
    core.setParameters (p);
    core.reset();
    std::vector<float> l (1024), r (1024);
    for (int b = 0; b < 10; ++b)
    {
        for (int i = 0; i < 1024; ++i)
            l[(size_t) i] = r[(size_t) i] = std::sin ((float) i * 0.05f);
        core.processStereo (l.data(), r.data(), 1024);
        if (b > 2) // the wet ramp has run
        {
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (l[(size_t) i], 0.0f);
        }
    }
}

TEST (FdnReverbCore, UnallocatableRateFailsPrepareWithoutThrowing)
{
    FdnReverbCore core;
    bool ok = true;
    EXPECT_NO_THROW (ok = core.prepare (1.0e9));
    EXPECT_FALSE (ok);
    EXPECT_FALSE (core.isReady());
    std::vector<float> l (256, 0.5f), r (256, 0.5f);
    core.processStereo (l.data(), r.data(), 256);
    for (float x : l)
        ASSERT_EQ (x, 0.0f); // wet only, and no wet without lines

    EXPECT_TRUE (core.prepare (48000.0)) << "a usable rate works again";
    EXPECT_TRUE (core.isReady());
}

TEST (FdnReverbCore, ProcessingIsAllocationAndLockFree)
{
    FdnReverbCore core;
    core.prepare (48000.0);
    std::vector<float> l (256, 0.1f), r (256, -0.1f);
    FdnReverbParams p;
    rt::ScopedCount guard;
    for (int b = 0; b < 50; ++b)
    {
        p.decay = (float) (b % 10) / 10.0f;
        p.seed = (float) b / 50.0f;
        core.setParametersIfChanged (p);
        core.processStereo (l.data(), r.data(), 256);
        core.processMono (l.data(), 256);
        if (b == 25)
            core.reset();
    }
    EXPECT_EQ (guard.counts().total(), 0u);
}

// The core runs in sub-blocks, each stage over a whole sub-block, with forms for delays that
// hold still: one call of many samples must give the bits of one call per sample, while the
// ramps glide (some of them only) and after they settle, stereo and mono.
TEST (FdnReverbCore, LongCallsGiveTheBitsOfOneSampleCallsWhileRampsGlide)
{
    for (bool stereo : { true, false })
    {
        FdnReverbCore whole, single;
        for (auto* core : { &whole, &single })
            core->prepare (48000.0);
        const int total = 9600;
        std::vector<float> l ((size_t) total), r ((size_t) total);
        juce::Random rng (5);
        for (int i = 0; i < total; ++i)
            l[(size_t) i] = rng.nextFloat() - 0.5f, r[(size_t) i] = rng.nextFloat() - 0.5f;
        auto sl = l, sr = r;
        FdnReverbParams p;
        for (int start = 0; start < total; start += 480)
        {
            // A new tap time, decay or width every 10 ms: some ramps glide, the others rest.
            const int step = start / 480;
            if (step % 3 == 1)
                p.outputTap2Ms = 127.0f + (float) step;
            if (step % 4 == 2)
                p.decay = 0.3f + 0.03f * (float) step;
            if (step % 5 == 3)
                p.width = 1.0f + 0.04f * (float) step;
            for (auto* core : { &whole, &single })
                core->setParametersIfChanged (p);
            for (int at = start; at < start + 480; at += 64)
            {
                const int n = std::min (64, start + 480 - at);
                stereo ? whole.processStereo (l.data() + at, r.data() + at, n) : whole.processMono (l.data() + at, n);
            }
            for (int i = start; i < start + 480; ++i)
                stereo ? single.processStereo (sl.data() + i, sr.data() + i, 1) : single.processMono (sl.data() + i, 1);
        }
        for (int i = 0; i < total; ++i)
        {
            ASSERT_EQ (l[(size_t) i], sl[(size_t) i]) << (stereo ? "stereo " : "mono ") << i;
            if (stereo)
            {
                ASSERT_EQ (r[(size_t) i], sr[(size_t) i]) << i;
            }
        }
    }
}
