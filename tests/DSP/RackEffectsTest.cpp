// The rack as a whole: idle units leave the block bit-exact (before and after they have
// run), the division table, and audio-thread safety of a fully busy rack.
#include <gtest/gtest.h>

#include "DSP/RackRamps.h"
#include "RackTestRig.h"
#include "RtGuard.h"

using racktest::Rig;

namespace
{
void expectBitExactBlocks (Rig& rig, int blocks)
{
    juce::Random rng (12);
    std::vector<float> l ((size_t) rig.blockSize()), r (l.size());
    for (int b = 0; b < blocks; ++b)
    {
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = rng.nextFloat() * 2.0f - 1.0f, r[i] = rng.nextFloat() * 2.0f - 1.0f;
        const auto l0 = l, r0 = r;
        rig.update();
        rig.processBlock (l.data(), r.data(), rig.blockSize());
        ASSERT_EQ (l, l0);
        ASSERT_EQ (r, r0);
    }
}

void settle (Rig& rig, double seconds)
{
    std::vector<float> l ((size_t) rig.samples (seconds)), r (l.size());
    juce::Random rng (1);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = 0.3f * (rng.nextFloat() - 0.5f);
    rig.run (l, r);
}
} // namespace

TEST (RackEffects, AllUnitsOffLeaveTheBlockBitExact)
{
    Rig rig (48000.0, 128);
    settle (rig, 0.1);
    EXPECT_FALSE (rig.rack.anyUnitActive());
    expectBitExactBlocks (rig, 100);

    // After all three have run and been switched off, once their fades are over.
    rig.snap.delayRackOn = rig.snap.reverbRackOn = rig.snap.chorusRackOn = true;
    rig.snap.reverbRackTail = 1.0f;
    settle (rig, 1.0);
    EXPECT_TRUE (rig.rack.anyUnitActive());
    rig.snap.delayRackOn = rig.snap.reverbRackOn = rig.snap.chorusRackOn = false;
    settle (rig, 0.5);
    EXPECT_FALSE (rig.rack.anyUnitActive());
    expectBitExactBlocks (rig, 100);
}

TEST (RackEffects, DivisionTable)
{
    const double beats[] = { 4, 3, 2, 1.333333, 1.5, 1, 0.666667, 0.75, 0.5, 0.333333, 0.375, 0.25, 0.166667, 0.125 };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (delayDivisionBeats (i), beats[i]) << i;
    EXPECT_EQ (delayDivisionBeats (-3), 4.0);
    EXPECT_EQ (delayDivisionBeats (99), 0.125);
}

TEST (RackEffects, RampOverBlockGivesItsFirstAndLastSamples)
{
    juce::SmoothedValue<float> ramp;
    ramp.reset (10);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);
    float first, last;
    advanceRampOverBlock (ramp, 4, first, last);
    EXPECT_FLOAT_EQ (first, 0.1f);
    EXPECT_FLOAT_EQ (last, 0.4f);
    advanceRampOverBlock (ramp, 1, first, last);
    EXPECT_FLOAT_EQ (first, 0.5f);
    EXPECT_FLOAT_EQ (last, 0.5f);
    advanceRampOverBlock (ramp, 64, first, last); // lands on the target inside the block
    EXPECT_FLOAT_EQ (first, 0.6f);
    EXPECT_EQ (last, 1.0f);
    EXPECT_FALSE (ramp.isSmoothing());
    advanceRampOverBlock (ramp, 0, first, last);
    EXPECT_EQ (first, 1.0f);
}

TEST (RackEffects, BusyRackIsAllocationAndLockFree)
{
    Rig rig (48000.0, 256);
    auto& s = rig.snap;
    s.delayRackOn = s.reverbRackOn = s.chorusRackOn = true;
    s.delayRackSync = true;
    s.reverbRackTail = 0.7f;
    settle (rig, 0.2);

    std::vector<float> l (256), r (256);
    juce::Random rng (3);
    rt::ScopedCount guard;
    for (int b = 0; b < 400; ++b)
    {
        s.delayRackDivision = (b / 20) % 14;
        s.delayRackModMode = (b / 50) % 2 == 1;
        s.delayRackStereoMode = (b / 70) % 2 == 1;
        s.delayRackTime = 100.0f + (float) b;
        s.reverbRackPredelay = (float) ((b * 7) % 200);
        s.reverbRackDecay = (float) (b % 100) / 100.0f;
        s.reverbRackHpf = 20.0f + (float) b;
        s.chorusRackPrePost = (b / 40) % 2 == 1;
        s.chorusRackRate = (float) (b % 50) / 10.0f;
        s.hostStarted = b % 97 == 0;
        if (b == 300)
            s.delayRackOn = s.reverbRackOn = s.chorusRackOn = false;
        rig.tempo = 90.0f + (float) (b % 60);
        for (int i = 0; i < 256; ++i)
            l[(size_t) i] = rng.nextFloat() - 0.5f, r[(size_t) i] = rng.nextFloat() - 0.5f;
        rig.update();
        rig.processBlock (l.data(), r.data(), b % 5 == 0 ? 1 : 256);
    }
    EXPECT_EQ (guard.counts().total(), 0u);
}

TEST (RackEffects, TransportStartReArmsWithoutClearingMemory)
{
    // Delay: 20 ms of dry output after the start, yet an echo of what came before still
    // arrives. Reverb: 10 ms dry, and its tail from before the start carries on.
    struct Case
    {
        bool delay;
        double dryHoldSeconds;
    };
    for (const auto& c : { Case { true, 0.02 }, Case { false, 0.01 } })
    {
        Rig rig (48000.0, 64);
        auto& s = rig.snap;
        s.delayRackOn = c.delay;
        s.reverbRackOn = ! c.delay;
        s.delayRackMix = s.reverbRackMix = 1.0f;
        s.delayRackFeedback = 0.0f;
        s.delayRackTime = 300.0f;
        s.reverbRackPredelay = 0.0f;
        const int burstAt = rig.samples (0.45), startAt = rig.samples (0.6), total = rig.samples (1.2);
        std::vector<float> l ((size_t) total, 0.0f), r;
        juce::Random rng (2);
        for (int i = burstAt; i < burstAt + rig.samples (0.05); ++i)
            l[(size_t) i] = 0.5f * (rng.nextFloat() - 0.5f);
        // After the start the delay gets new input (its hold passes it dry); the reverb gets
        // none, so that its held output is silence and what follows is the old tail.
        if (c.delay)
            for (int i = startAt; i < startAt + rig.samples (0.05); ++i)
                l[(size_t) i] = 0.1f * (rng.nextFloat() - 0.5f);
        r = l;
        const auto l0 = l;
        rig.run (l, r, [&] (int start) { s.hostStarted = start == startAt; });

        const int hold = rig.samples (c.dryHoldSeconds);
        for (int i = startAt; i < startAt + hold; ++i)
            ASSERT_EQ (l[(size_t) i], l0[(size_t) i]) << (c.delay ? "delay " : "reverb ") << i - startAt;
        // The echoes fade back in from their first audible sample after the start.
        const int echoFrom = c.delay ? burstAt + rig.samples (0.33) : startAt + rig.samples (0.1);
        EXPECT_GT (racktest::rms (l, echoFrom, echoFrom + rig.samples (0.05)), 1.0e-3) << (c.delay ? "delay" : "reverb");
    }
}

TEST (RackEffects, FiltersStayStableAtLowSampleRates)
{
    // Reverb corners at their 20 kHz maximum, the delay's 7 kHz tone and the chorus's
    // 14 kHz shelf all lie above Nyquist here; the units must stay bounded.
    for (double rate : { 22050.0, 32000.0 })
        for (float hpf : { 20.0f, 20000.0f })
        {
            Rig rig (rate, 128);
            auto& s = rig.snap;
            s.delayRackOn = s.reverbRackOn = s.chorusRackOn = true;
            s.reverbRackLpf = 20000.0f;
            s.reverbRackHpf = hpf;
            s.reverbRackMix = 1.0f;
            s.reverbRackDecay = 1.0f;
            std::vector<float> l ((size_t) rig.samples (3.0)), r (l.size());
            juce::Random rng (4);
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = 0.5f * (rng.nextFloat() - 0.5f);
            rig.run (l, r);
            float peak = 0.0f;
            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << rate << " Hz, sample " << i;
                peak = std::max ({ peak, std::abs (l[i]), std::abs (r[i]) });
            }
            EXPECT_LT (peak, 4.0f) << rate << " Hz, hpf " << hpf;
        }
}
