// The rack reverb: exact silence, a dry pass at mix 0, decay times that follow the decay
// knob, the tail knob's late energy, the fault mute and recovery, a predelay that moves
// without jumps, and a dry pass when the rate leaves no memory for the cores.
#include <gtest/gtest.h>

#include "RackTestRig.h"

#include <cmath>

using racktest::Rig;

namespace
{
constexpr double fs = 48000.0;

void reverbOnly (Rig& rig, float decay, float mix = 1.0f, float tail = 0.0f, float predelayMs = 0.0f)
{
    auto& s = rig.snap;
    s.reverbRackOn = true;
    s.reverbRackDecay = decay;
    s.reverbRackMix = mix;
    s.reverbRackTail = tail;
    s.reverbRackPredelay = predelayMs;
}

// Impulse response (left + right energy per sample) after the unit has come up.
std::vector<double> impulseEnergy (Rig& rig, double seconds)
{
    const int start = rig.samples (0.1);
    const int total = start + rig.samples (seconds);
    std::vector<float> l ((size_t) total, 0.0f), r;
    // r is copied after this write, so both channels get the same impulse.
    l[(size_t) start] = 0.5f;
    r = l;
    rig.run (l, r);
    std::vector<double> e;
    // Index 0 of the result is the impulse itself, so an index divided by fs is the time since it.
    for (int i = start; i < total; ++i)
        e.push_back ((double) l[(size_t) i] * l[(size_t) i] + (double) r[(size_t) i] * r[(size_t) i]);
    return e;
}

// Decay time from the Schroeder energy decay curve, extrapolated from its -5..-25 dB span.
double decayTimeSeconds (const std::vector<double>& e)
{
    // Sums the energy backwards, so edc[i] holds all energy from i to the end: { 4, 2, 1 } becomes
    // { 7, 3, 1 }. The curve never rises, which lets timeAt take the first index at or below a
    // level. e must not be empty, since timeAt reads edc[0].
    std::vector<double> edc (e.size());
    double acc = 0.0;
    for (size_t i = e.size(); i-- > 0;)
        edc[i] = (acc += e[i]);
    auto timeAt = [&] (double dB)
    {
        // Energy, not amplitude, hence the division by 10: -5 dB is 0.316 of the total.
        const double level = edc[0] * std::pow (10.0, dB / 10.0);
        for (size_t i = 0; i < edc.size(); ++i)
            if (edc[i] <= level)
                return (double) i / fs;
        // A level that is never reached reports the end of the record, so the record has to be
        // long enough for the -25 dB crossing.
        return (double) edc.size() / fs;
    };
    // The span covers 20 dB, so three times it is the time for 60 dB: crossings at 0.1 s and 0.6 s
    // give 1.5 s.
    return 3.0 * (timeAt (-25.0) - timeAt (-5.0));
}
} // namespace

TEST (RackReverb, SilenceInGivesExactZerosOut)
{
    Rig rig (fs, 128);
    reverbOnly (rig, 1.0f, 1.0f, 1.0f, 50.0f);
    std::vector<float> l ((size_t) rig.samples (3.0), 0.0f), r = l;
    rig.run (l, r, [&] (int start) {
        // The callback sees only block starts; 1 s is 48000 samples, or exactly 375 blocks of 128,
        // so this comparison does hit.
        if (start == rig.samples (1.0))
            rig.snap.reverbRackDecay = 0.2f; // moving voicings and filters stay silent too
    });
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], 0.0f) << i;
        ASSERT_EQ (r[i], 0.0f) << i;
    }
}

TEST (RackReverb, MixZeroLeavesTheInputUnchanged)
{
    Rig rig (fs, 64);
    reverbOnly (rig, 0.7f, 0.0f, 0.5f, 30.0f);
    std::vector<float> l ((size_t) rig.samples (1.5)), r;
    juce::Random rng (4);
    for (auto& x : l)
        x = rng.nextFloat() - 0.5f;
    r = l;
    // Makes the channels differ, so that output swapped or mixed between them would fail the
    // comparison.
    for (size_t i = 0; i < r.size(); i += 3)
        r[i] *= -0.5f;
    const auto l0 = l, r0 = r;
    rig.run (l, r);
    // Shows that the equality below comes from an active unit at mix 0, not from the rack's idle
    // path.
    EXPECT_TRUE (rig.rack.getReverb().isActive());
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST (RackReverb, DecayTimeFollowsTheKnob)
{
    double previous = 0.0;
    for (float knob : { 0.2f, 0.5f, 0.8f })
    {
        Rig rig (fs, 256);
        reverbOnly (rig, knob);
        rig.snap.reverbRackHpf = 50.0f;
        const double mapped = mapLogTaper (knob, 0.1f, 4.0f, 10.0f); // 1.56, 4 and 7.3 s
        // The record grows with the expected decay, about 3 s at knob 0.2 and 10.5 s at 0.8,
        // because the backward sum falls too early on a tail that is cut short.
        const double measured = decayTimeSeconds (impulseEnergy (rig, 1.3 * mapped + 1.0));
        EXPECT_GT (measured, previous) << knob;
        EXPECT_GT (measured, 0.5 * mapped) << knob;
        EXPECT_LT (measured, 2.0 * mapped) << knob;
        previous = measured;
    }
}

TEST (RackReverb, TailKnobRaisesLateEnergy)
{
    auto lateEnergy = [] (float tail)
    {
        Rig rig (fs, 256);
        reverbOnly (rig, 0.3f, 1.0f, tail);
        const auto e = impulseEnergy (rig, 4.0);
        double late = 0.0;
        for (size_t i = (size_t) (2.0 * fs); i < e.size(); ++i)
            late += e[i];
        return late;
    };
    // Decay 0.3 rings for about 2.3 s; the tail core's bloom (up to 6 s) carries on after it.
    const double without = lateEnergy (0.0f), half = lateEnergy (0.5f), full = lateEnergy (1.0f);
    EXPECT_GT (half, without);
    EXPECT_GT (full, 5.0 * half);
}

TEST (RackReverb, ACoreFaultMutesItForPointNineSecondsThenFadesBack)
{
    for (float tail : { 0.0f, 1.0f })
    {
        Rig rig (fs, 64);
        reverbOnly (rig, 0.5f, 1.0f, tail);
        const int faultAt = rig.samples (1.0);
        const int total = rig.samples (3.0);
        std::vector<float> l ((size_t) total), r;
        juce::Random rng (8);
        for (auto& x : l)
            x = 0.4f * (rng.nextFloat() - 0.5f);
        r = l;
        rig.run (l, r, [&] (int start) {
            if (start == faultAt)
                rig.rack.getReverb().injectCoreFault (false);
        });

        const double before = racktest::rms (l, rig.samples (0.5), faultAt);
        // The window lies inside the 0.9 s mute, 50 ms clear of each end; the one for after begins
        // at 1.1 s, past the 1.02 s at which the ramp is over.
        const double muted = racktest::rms (l, faultAt + rig.samples (0.05), faultAt + rig.samples (0.85));
        const double after = racktest::rms (l, faultAt + rig.samples (1.1), total);
        if (tail == 0.0f)
        {
            EXPECT_LT (muted, 0.01 * before);
        }
        else
        {
            EXPECT_GT (muted, 0.05 * before) << "the tail core goes on while the main core is muted";
        }
        EXPECT_GT (after, 0.5 * before);

        if (tail == 0.0f)
        {
            // The main core comes back 0.9 s after the faulty block, ramping over 120 ms.
            int back = -1;
            // Looks for the first sample above 2 % of the earlier level, starting 0.1 s in so that
            // sound from before the mute isn't taken for the return. If none is found, back stays
            // -1 and the check below fails at about -1 s.
            for (int i = faultAt + rig.samples (0.1); i < total && back < 0; ++i)
                if (std::abs (l[(size_t) i]) > 0.02 * before)
                    back = i;
            EXPECT_NEAR ((back - faultAt) / fs, 0.9, 0.01);
        }
        for (float x : l)
            ASSERT_TRUE (std::isfinite (x));
    }
}

TEST (RackReverb, PredelayChangeGlidesWithoutJumps)
{
    Rig rig (fs, 64);
    reverbOnly (rig, 0.0f, 1.0f, 0.0f, 0.0f);
    const int changeAt = rig.samples (1.5);
    const int total = changeAt + rig.samples (1.5);
    std::vector<float> l ((size_t) total), r;
    for (int i = 0; i < total; ++i)
        l[(size_t) i] = 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / (float) fs);
    r = l;
    rig.run (l, r, [&] (int start) {
        if (start == changeAt)
            rig.snap.reverbRackPredelay = 200.0f;
    });
    const float steady = racktest::maxStep (l, rig.samples (0.5), changeAt);
    // Starts at changeAt, so the step from the last sample before the change counts too.
    const float moving = racktest::maxStep (l, changeAt, total);
    EXPECT_LT (moving, 1.5f * steady) << "steady " << steady;
    EXPECT_NEAR (rig.rack.getReverb().getActivePredelaySamples(), 0.2 * fs, 4.0);
}

TEST (RackReverb, SwitchingOnHoldsTheOutputDryForThePredelay)
{
    Rig rig (fs, 64);
    reverbOnly (rig, 0.5f, 1.0f, 0.0f, 200.0f);
    std::vector<float> l ((size_t) rig.samples (0.5)), r;
    juce::Random rng (6);
    for (auto& x : l)
        x = rng.nextFloat() - 0.5f;
    r = l;
    const auto l0 = l;
    rig.run (l, r);
    // 200 ms is 9600 samples, all of which must equal the input although the mix is 1.
    const int hold = (int) std::floor (fs * 0.2 + 0.5);
    for (int i = 0; i < hold; ++i)
        ASSERT_EQ (l[(size_t) i], l0[(size_t) i]) << i;
    EXPECT_NE (l[(size_t) hold + 2000], l0[(size_t) hold + 2000]);
}

TEST (RackReverb, NoMemoryForTheCoresPassesDry)
{
    RackReverb reverb;
    EXPECT_NO_THROW (reverb.prepare ({ 1.0e9, 64, 2 }));
    EXPECT_FALSE (reverb.isAvailable());
    std::vector<float> l (64), r (64);
    for (int i = 0; i < 64; ++i)
        l[(size_t) i] = (float) i / 64.0f, r[(size_t) i] = -(float) i / 64.0f;
    const auto l0 = l, r0 = r;
    float* chans[2] = { l.data(), r.data() };
    juce::dsp::AudioBlock<float> block (chans, 2, 64);
    reverb.process (juce::dsp::ProcessContextReplacing<float> (block), 1.0e9);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);

    // The same object becomes usable again after a prepare at a workable rate.
    reverb.prepare ({ 48000.0, 64, 2 });
    EXPECT_TRUE (reverb.isAvailable());
}

TEST (RackReverb, OutputLevelTableAndTailTimes)
{
    EXPECT_NEAR (RackReverb::decayOutputLevelDb (0.1f), 12.0f, 1e-5f);
    EXPECT_NEAR (RackReverb::decayOutputLevelDb (1.0f), 11.44f, 1e-4f);
    EXPECT_NEAR (RackReverb::decayOutputLevelDb (10.0f), -1.47f, 1e-4f);
    // Half way between 4 and 5.6 s on a log scale: half way between 3.63 and 2.06 dB.
    EXPECT_NEAR (RackReverb::decayOutputLevelDb (std::sqrt (4.0f * 5.6f)), 0.5f * (3.63f + 2.06f), 1e-3f);
    EXPECT_NEAR (RackReverb::tailSeconds (0.0f), 1.2f, 1e-6f);
    EXPECT_NEAR (RackReverb::tailSeconds (1.0f), 6.0f, 1e-5f);
}
