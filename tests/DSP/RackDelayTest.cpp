// The rack delay: echo times (free and synced, every division, the 2 s limit), bounded
// feedback at its maximum, the off fade ending in bit-exact pass-through, and a division
// change that crossfades without a jump, faulty input samples.
#include <gtest/gtest.h>

#include "RackTestRig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using racktest::Rig;

namespace
{
constexpr double fs = 48000.0;

// A short smooth pulse, so that the 7 kHz tone filter only delays it.
void addPulse (std::vector<float>& v, int at)
{
    constexpr int length = 24;
    for (int i = 0; i < length; ++i)
        v[(size_t) (at + i)] += 0.5f * (0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (length - 1)));
}

double energyCentroid (const std::vector<float>& v, int from, int to)
{
    double e = 0.0, m = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double p = (double) v[(size_t) i] * v[(size_t) i];
        e += p;
        m += p * i;
    }
    return e > 0.0 ? m / e : -1.0;
}

// How far the echoes' tone filter (7 kHz low-pass, Q 0.707) moves the pulse.
double toneFilterDelay (double rate)
{
    juce::dsp::StateVariableTPTFilter<float> f;
    f.prepare ({ rate, 64, 1 });
    f.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    f.setResonance (0.707f);
    f.setCutoffFrequency (7000.0f);
    std::vector<float> v (400, 0.0f);
    addPulse (v, 100);
    const double before = energyCentroid (v, 0, 400);
    for (auto& x : v)
        x = f.processSample (0, x);
    return energyCentroid (v, 0, 400) - before;
}

// One echo of a pulse, measured after a first pulse has opened the echo fade-in.
double measuredEchoSamples (Rig& rig, double expectedMs)
{
    const int firstAt = rig.samples (0.1);
    const int secondAt = firstAt + rig.samples (expectedMs / 1000.0 + 0.1);
    const int total = secondAt + rig.samples (expectedMs / 1000.0 + 0.1);
    std::vector<float> left ((size_t) total, 0.0f), right;
    addPulse (left, firstAt);
    addPulse (left, secondAt);
    right = left;
    rig.run (left, right);
    const int expected = secondAt + (int) std::lround (expectedMs * rig.rate() / 1000.0);
    std::vector<float> lone (64, 0.0f);
    addPulse (lone, 0);
    const double pulseCentre = energyCentroid (lone, 0, 64);
    return energyCentroid (left, expected - 200, expected + 200) - secondAt - pulseCentre - toneFilterDelay (rig.rate());
}

void setEchoOnly (Rig& rig)
{
    auto& s = rig.snap;
    s.delayRackOn = true;
    s.delayRackMix = 1.0f;
    s.delayRackFeedback = 0.0f;
    s.delayRackModDepth = 0.0f;
    s.delayRackStereoMode = false;
    s.delayRackLevel = 0.0f;
}
} // namespace

TEST (RackDelay, FreeEchoLandsOnTheSetTime)
{
    struct Case
    {
        float timeMs;
        double expectedMs;
    };
    const Case cases[] = { { 20.0f, 20.0 }, { 250.0f, 250.0 }, { 333.3f, 333.3 }, { 1000.0f, 1000.0 }, { 2000.0f, 2000.0 },
                           { 2500.0f, 2000.0 }, { 5.0f, 20.0 } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            Rig rig (rate);
            setEchoOnly (rig);
            rig.snap.delayRackTime = c.timeMs;
            EXPECT_NEAR (measuredEchoSamples (rig, c.expectedMs), c.expectedMs * rate / 1000.0, 1.0) << c.timeMs << " ms at " << rate;
        }
}

TEST (RackDelay, SyncedEchoFollowsEveryDivision)
{
    const double beats[] = { 4, 3, 2, 1.333333, 1.5, 1, 0.666667, 0.75, 0.5, 0.333333, 0.375, 0.25, 0.166667, 0.125 };
    for (int division = 0; division < 14; ++division)
    {
        Rig rig (fs);
        setEchoOnly (rig);
        rig.snap.delayRackSync = true;
        rig.snap.delayRackDivision = division;
        rig.tempo = 120.0f;
        const double expectedMs = std::min (2000.0, 500.0 * beats[division]);
        EXPECT_NEAR (measuredEchoSamples (rig, expectedMs), expectedMs * fs / 1000.0, 1.0) << "division " << division;
    }
}

TEST (RackDelay, SyncedTimeClampsAndFallsBackTo120Bpm)
{
    {
        Rig rig (fs);
        setEchoOnly (rig);
        rig.snap.delayRackSync = true;
        rig.snap.delayRackDivision = 0; // "1/1" at 60 BPM is 4 s: held at 2 s
        rig.tempo = 60.0f;
        EXPECT_NEAR (measuredEchoSamples (rig, 2000.0), 2000.0 * fs / 1000.0, 1.0);
    }
    {
        Rig rig (fs);
        setEchoOnly (rig);
        rig.snap.delayRackSync = true;
        rig.snap.delayRackDivision = 5; // "1/4" with no tempo ever seen: 120 BPM, 500 ms
        rig.tempo = std::numeric_limits<float>::quiet_NaN();
        EXPECT_NEAR (measuredEchoSamples (rig, 500.0), 500.0 * fs / 1000.0, 1.0);
        EXPECT_EQ (rig.rack.getTempo(), 120.0);
    }
    {
        // A tempo that goes missing keeps the last valid one.
        Rig rig (fs);
        setEchoOnly (rig);
        rig.snap.delayRackSync = true;
        rig.tempo = 100.0f;
        rig.update();
        rig.tempo = 0.0f;
        EXPECT_NEAR (measuredEchoSamples (rig, 600.0), 600.0 * fs / 1000.0, 1.0);
    }
}

TEST (RackDelay, MaximumFeedbackStaysBoundedAndSustains)
{
    Rig rig (fs, 128);
    auto& s = rig.snap;
    s.delayRackOn = true;
    s.delayRackFeedback = 1.5f;
    s.delayRackMix = 0.5f;
    s.delayRackTime = 180.0f;
    s.delayRackStereoMode = true;
    s.delayRackModDepth = 1.0f;

    const int total = rig.samples (30.0);
    std::vector<float> left ((size_t) total, 0.0f), right;
    juce::Random rng (5);
    for (int i = 0; i < rig.samples (0.5); ++i)
        left[(size_t) i] = rng.nextFloat() * 1.6f - 0.8f;
    right = left;
    rig.run (left, right);

    float peak = 0.0f;
    for (int i = 0; i < total; ++i)
    {
        ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << i;
        peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
    }
    // Echoes are limited below 0 dBFS and mixed at equal power with silence after the burst.
    EXPECT_LT (peak, 1.8f);
    EXPECT_GT (racktest::rms (left, total - rig.samples (1.0), total), 0.05) << "the repeats sustain";
}

TEST (RackDelay, SwitchedOffItFadesThenPassesTheBlockBitExact)
{
    Rig rig (fs, 64);
    auto& s = rig.snap;
    s.delayRackOn = true;
    s.delayRackFeedback = 0.9f;
    s.delayRackMix = 0.5f;
    s.delayRackLevel = 6.0f;
    std::vector<float> left ((size_t) rig.samples (1.0)), right;
    juce::Random rng (9);
    for (auto& x : left)
        x = rng.nextFloat() - 0.5f;
    right = left;
    rig.run (left, right);

    s.delayRackOn = false;
    int blocks = 0;
    std::vector<float> l (64), r (64);
    while (rig.rack.anyUnitActive() && blocks < 1000)
    {
        rig.update();
        rig.processBlock (l.data(), r.data(), 64);
        ++blocks;
    }
    EXPECT_FALSE (rig.rack.anyUnitActive());
    EXPECT_LT (blocks * 64, rig.samples (0.05)) << "the 20 ms power fade ends it";

    for (int b = 0; b < 50; ++b)
    {
        for (int i = 0; i < 64; ++i)
            l[(size_t) i] = rng.nextFloat() - 0.5f, r[(size_t) i] = rng.nextFloat() - 0.5f;
        const auto l0 = l, r0 = r;
        rig.update();
        rig.processBlock (l.data(), r.data(), 64);
        ASSERT_EQ (l, l0);
        ASSERT_EQ (r, r0);
    }
}

TEST (RackDelay, DivisionChangeCrossfadesWithoutAJump)
{
    // The change lands at several phases of the echoed tone: none may step the output.
    for (int offsetBlocks : { 0, 17, 33, 51, 70 })
    {
        Rig rig (fs, 64);
        auto& s = rig.snap;
        s.delayRackOn = true;
        s.delayRackSync = true;
        s.delayRackDivision = 5; // 500 ms
        s.delayRackFeedback = 0.4f;
        s.delayRackMix = 0.5f;
        s.delayRackModDepth = 0.0f;
        s.delayRackStereoMode = false;

        const int changeAt = rig.samples (2.0) + offsetBlocks * 64;
        const int total = changeAt + rig.samples (1.0);
        std::vector<float> left ((size_t) total), right;
        for (int i = 0; i < total; ++i)
            left[(size_t) i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / (float) fs);
        right = left;

        bool crossfaded = false;
        rig.run (left, right, [&] (int start)
        {
            if (start >= changeAt)
                s.delayRackDivision = 8; // 250 ms
            crossfaded = crossfaded || rig.rack.getDelay().isCrossfading();
        });
        EXPECT_TRUE (crossfaded) << "a division change while synced moves the read position by a crossfade";

        const float steady = racktest::maxStep (left, changeAt - rig.samples (1.0), changeAt);
        const float during = racktest::maxStep (left, changeAt, changeAt + rig.samples (0.3));
        EXPECT_LT (during, 1.5f * steady) << "change " << offsetBlocks << " blocks later; steady " << steady;
    }
}

TEST (RackDelay, ChangingTheDivisionWhileFreeOnlyMovesTheTime)
{
    Rig rig (fs, 64);
    setEchoOnly (rig);
    rig.update();
    rig.snap.delayRackDivision = 2;
    rig.update();
    EXPECT_FALSE (rig.rack.getDelay().isJumpPending());
    rig.snap.delayRackSync = true;
    rig.update();
    EXPECT_FALSE (rig.rack.getDelay().isJumpPending()) << "switching sync on is not a division change";
    EXPECT_FLOAT_EQ (rig.rack.getDelay().getTimeTargetMs(), 1000.0f);
    rig.snap.delayRackDivision = 11;
    rig.update();
    EXPECT_TRUE (rig.rack.getDelay().isJumpPending());
    EXPECT_FLOAT_EQ (rig.rack.getDelay().getTimeTargetMs(), 125.0f);
}

TEST (RackDelay, SyncFollowsTheTempoHandedInNotTheSnapshotField)
{
    // A rack refresh may leave the raw host tempo in the snapshot; the synced time follows
    // the smoothed tempo the processor hands in.
    Rig rig (fs, 64);
    setEchoOnly (rig);
    rig.snap.delayRackSync = true;
    rig.snap.delayRackDivision = 5;
    rig.snap.tempoBpm = 60.0f;
    rig.tempo = 120.0f;
    rig.update();
    EXPECT_FLOAT_EQ (rig.rack.getDelay().getTimeTargetMs(), 500.0f);
    EXPECT_EQ (rig.rack.getTempo(), 120.0);
}

TEST (RackDelay, AChannelCountChangeClearsTheRightLineHighPassAndHaasLine)
{
    Rig rig (fs, 64);
    auto& s = rig.snap;
    s.delayRackOn = true;
    s.delayRackTime = 100.0f;
    s.delayRackFeedback = 0.8f;
    s.delayRackMix = 0.5f;
    s.delayRackModDepth = 0.0f;
    s.delayRackStereoMode = true; // the right echoes go through the 8 ms Haas line too

    // Two channels: a first pulse opens the echoes' fade-in, then pulses into both lines,
    // whose echoes keep repeating.
    std::vector<float> left ((size_t) rig.samples (0.8), 0.0f), right = left;
    addPulse (left, rig.samples (0.03));
    addPulse (left, rig.samples (0.25));
    addPulse (right, rig.samples (0.27));
    rig.run (left, right);
    ASSERT_GT (racktest::rms (right, rig.samples (0.7), rig.samples (0.8)), 1.0e-3) << "the right line rings";

    // One channel for two blocks, then two again: only the left echoes are left.
    std::vector<float> mono (64, 0.0f);
    for (int b = 0; b < 2; ++b)
    {
        rig.update();
        float* chans[] = { mono.data() };
        juce::dsp::AudioBlock<float> block (chans, 1, mono.size());
        rig.rack.process (juce::dsp::ProcessContextReplacing<float> (block), rig.spec, rig.snap);
    }
    std::vector<float> l ((size_t) rig.samples (0.5), 0.0f), r = l;
    rig.run (l, r);
    // What is left on the right is the 7 kHz tone filter's own ring, gone within 5 ms.
    for (size_t i = (size_t) rig.samples (0.005); i < r.size(); ++i)
        ASSERT_LT (std::abs (r[i]), 1.0e-6f) << "sample " << i;
    EXPECT_GT (*std::max_element (l.begin(), l.end()), 1.0e-3f) << "the left line keeps its echoes";
}

// A NaN or infinite input sample is taken as silence on the left and as the left sample on
// the right, everywhere the delay uses it (its dry path, its lines, its feedback).
TEST (RackDelay, NonFiniteInputCountsAsSilenceOrTheLeftSample)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto render = [] (std::vector<float> left, std::vector<float> right)
    {
        Rig rig (fs, 37);
        auto& s = rig.snap;
        s.delayRackOn = true;
        s.delayRackTime = 30.0f;
        s.delayRackFeedback = 1.2f;
        s.delayRackMix = 0.6f;
        s.delayRackModDepth = 0.7f;
        s.delayRackStereoMode = true;
        rig.run (left, right);
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };
    std::vector<float> left ((size_t) (0.6 * fs), 0.0f), right = left;
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.3f * std::sin (0.01f * (float) i);
        right[i] = 0.2f * std::cos (0.013f * (float) i);
    }
    auto faultyLeft = left, faultyRight = right, cleanLeft = left, cleanRight = right;
    for (const size_t i : { 500, 4000, 4001, 12000 })
    {
        faultyLeft[i] = i % 2 == 0 ? nan : -inf;
        cleanLeft[i] = 0.0f;
        cleanRight[i] = 0.0f;
        faultyRight[i] = inf; // and the right falls back on the (silenced) left
        faultyRight[i + 7] = nan;
        cleanRight[i + 7] = cleanLeft[i + 7];
    }
    const auto faulty = render (faultyLeft, faultyRight), clean = render (cleanLeft, cleanRight);
    ASSERT_TRUE (std::all_of (faulty.begin(), faulty.end(), [] (float x) { return std::isfinite (x); }));
    ASSERT_EQ (std::memcmp (faulty.data(), clean.data(), faulty.size() * sizeof (float)), 0);
}
