// The rack chorus: its switch-on wait and fade, the pre/post switch cycle, the voice
// settings it derives and the spread it picks for mono and stereo input.
#include <gtest/gtest.h>

#include "RackTestRig.h"

#include <algorithm>
#include <cmath>

using racktest::Rig;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 64;

void noise (std::vector<float>& l, std::vector<float>& r, int seed)
{
    juce::Random rng (seed);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = rng.nextFloat() - 0.5f, r[i] = rng.nextFloat() - 0.5f;
}

// Block-wise run that records the position switch state at the start of every block.
struct Trace
{
    std::vector<int> start;
    std::vector<bool> position, pending, restart;
    std::vector<float> fade;
};

Trace runTracing (Rig& rig, double seconds, const std::function<void (int)>& beforeBlock)
{
    Trace t;
    std::vector<float> l ((size_t) rig.samples (seconds)), r (l.size());
    noise (l, r, 3);
    for (int s = 0; s < (int) l.size(); s += block)
    {
        beforeBlock (s);
        rig.update();
        rig.processBlock (l.data() + s, r.data() + s, block);
        const auto& c = rig.rack.getChorus();
        t.start.push_back (s);
        t.position.push_back (c.getPosition());
        t.pending.push_back (c.isSwitchPending());
        t.restart.push_back (c.isRestartPending());
        t.fade.push_back (c.getPositionFade());
    }
    return t;
}

int firstBlockWhere (const Trace& t, int from, const std::function<bool (size_t)>& pred)
{
    for (size_t b = 0; b < t.start.size(); ++b)
        if (t.start[b] >= from && pred (b))
            return t.start[b];
    return -1;
}
} // namespace

TEST (RackChorus, SwitchingOnWaitsThirtyNineMillisecondsThenFadesIn)
{
    Rig rig (fs, block);
    rig.snap.chorusRackOn = true;
    rig.snap.chorusRackMix = 1.0f;
    std::vector<float> l ((size_t) rig.samples (0.3)), r (l.size());
    noise (l, r, 1);
    const auto l0 = l;
    rig.run (l, r);

    // 39 ms at 48 kHz is 1872 samples; the wait counts down by whole blocks.
    const int wait = 1872;
    const int unchanged = (wait + block - 1) / block * block;
    for (int i = 0; i < unchanged; ++i)
        ASSERT_EQ (l[(size_t) i], l0[(size_t) i]) << i;
    EXPECT_NE (l[(size_t) unchanged + 10], l0[(size_t) unchanged + 10]);

    auto deviation = [&] (int from, int to)
    {
        double d = 0.0;
        for (int i = from; i < to; ++i)
            d += std::abs (l[(size_t) i] - l0[(size_t) i]);
        return d / (to - from);
    };
    // A 20 ms fade: little of the wet in its first 2 ms, all of it from 20 ms on.
    const double early = deviation (unchanged, unchanged + rig.samples (0.002));
    const double full = deviation (unchanged + rig.samples (0.025), unchanged + rig.samples (0.1));
    EXPECT_LT (early, 0.25 * full);
}

TEST (RackChorus, PrePostSwitchFadesOutWaitsAndFadesBackIn)
{
    Rig rig (fs, block);
    rig.snap.chorusRackOn = true;
    rig.snap.chorusRackPrePost = true; // "Post"
    const int flipAt = rig.samples (0.3);
    const auto t = runTracing (rig, 0.6, [&] (int s) {
        if (s >= flipAt)
            rig.snap.chorusRackPrePost = false;
    });
    ASSERT_TRUE (t.position.front());
    const int switched = firstBlockWhere (t, flipAt, [&] (size_t b) { return ! t.position[b]; });
    const int restarted = firstBlockWhere (t, switched, [&] (size_t b) { return ! t.restart[b]; });
    const int faded = firstBlockWhere (t, restarted, [&] (size_t b) { return t.fade[b] >= 1.0f; });
    ASSERT_GT (switched, 0);
    ASSERT_GT (restarted, 0);
    ASSERT_GT (faded, 0);
    const double tol = 2.0 * block / fs;
    EXPECT_NEAR ((switched - flipAt) / fs, 0.035, tol) << "fade-out";
    EXPECT_NEAR ((restarted - switched) / fs, 0.049, tol) << "silent restart";
    EXPECT_NEAR ((faded - restarted) / fs, 0.035, tol) << "fade-in";
}

TEST (RackChorus, SwitchingBackDuringTheFadeStillRunsTheWholeCycle)
{
    Rig rig (fs, block);
    rig.snap.chorusRackOn = true;
    rig.snap.chorusRackPrePost = true;
    const int flipAt = rig.samples (0.3), backAt = flipAt + rig.samples (0.01);
    const auto t = runTracing (rig, 0.6, [&] (int s) {
        rig.snap.chorusRackPrePost = ! (s >= flipAt && s < backAt);
    });
    const int restartSeen = firstBlockWhere (t, flipAt, [&] (size_t b) { return t.restart[b]; });
    EXPECT_GT (restartSeen, 0) << "the switch completes with its silent restart";
    EXPECT_NEAR ((restartSeen - flipAt) / fs, 0.035, 2.0 * block / fs);
    EXPECT_TRUE (t.position.back()) << "and ends where it started";
    EXPECT_GE (t.fade.back(), 1.0f);
}

TEST (RackChorus, SwitchWhileWaitingToStartHappensAtOnce)
{
    Rig rig (fs, block);
    rig.snap.chorusRackOn = true;
    rig.snap.chorusRackPrePost = true;
    rig.update();
    ASSERT_TRUE (rig.rack.getChorus().isWaiting());
    rig.snap.chorusRackPrePost = false;
    rig.update();
    EXPECT_FALSE (rig.rack.getChorus().getPosition());
    EXPECT_FALSE (rig.rack.getChorus().isSwitchPending());
    EXPECT_EQ (rig.rack.getChorus().getPositionFade(), 1.0f);
}

TEST (RackChorus, VoiceSettingsFromRateAndDepth)
{
    struct Case
    {
        float rate, depth, leftRate, leftDepth, rightRate, rightDepth;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.02f, 1.0f, 0.0507f, 1.0f },        // both voices still move at rate 0
        { 0.15f, 0.25f, 0.165f, 0.3375f, 0.200775f, 0.39825f },
        { 20.0f, -1.0f, 10.0f, 0.0f, 10.0f, 0.0f },        // held to 0..10 Hz and 0..1
    };
    for (const auto& c : cases)
    {
        const auto v = RackChorus::voiceSettingsFor (c.rate, c.depth);
        EXPECT_NEAR (v.leftRate, c.leftRate, 1e-6f);
        EXPECT_NEAR (v.leftDepth, c.leftDepth, 1e-6f);
        EXPECT_NEAR (v.rightRate, c.rightRate, 1e-6f);
        EXPECT_NEAR (v.rightDepth, c.rightDepth, 1e-6f);
    }
}

TEST (RackChorus, SpreadIsSmallForIdenticalChannels)
{
    for (bool identical : { true, false })
    {
        Rig rig (fs, block);
        rig.snap.chorusRackOn = true;
        std::vector<float> l ((size_t) rig.samples (0.1)), r (l.size());
        noise (l, r, 5);
        if (identical)
            r = l;
        rig.run (l, r);
        EXPECT_FLOAT_EQ (rig.rack.getChorus().getSpreadTarget(), identical ? 0.05f : 0.2f);
    }
}

// The voice against JUCE's chorus on one channel: from a fresh prepare (its ramps still
// moving), through setting changes and a reset, at call lengths that split and do not split
// its sub-blocks, and with a centre short enough at a low rate that the delay does not reach
// back past a sub-block. Only the LFO's sine differs (the block sine against the library's,
// within 2 ulp), so the two null far below anything audible; a slip elsewhere in the arithmetic
// (a ramp, the phase wrap, the feedback, the mix) leaves them far apart.
TEST (RackChorus, VoiceIsJuceChorusButForTheSine)
{
    struct Case
    {
        double rate;
        int callLength;
        float centreMs, feedback;
    };
    const Case cases[] = {
        { 48000.0, 64, 25.0f, 0.25f }, { 44100.0, 1, 25.9f, 0.3f }, { 96000.0, 37, 25.0f, -0.6f },
        { 48000.0, 512, 25.0f, 0.25f }, { 8000.0, 100, 1.0f, 0.9f }, { 44100.0, 32, 12.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, calls of " << c.callLength << ", centre " << c.centreMs);
        juce::dsp::Chorus<float> theirs;
        RackChorusVoice ours;
        const int total = (int) (1.5 * c.rate);
        theirs.prepare ({ c.rate, (juce::uint32) c.callLength, 1 });
        ours.prepare (c.rate, c.callLength);
        const auto set = [&] (float rate, float depth, float feedback, float mix) {
            theirs.setRate (rate), ours.setRate (rate);
            theirs.setDepth (depth), ours.setDepth (depth);
            theirs.setCentreDelay (c.centreMs), ours.setCentreDelay (c.centreMs);
            theirs.setFeedback (feedback), ours.setFeedback (feedback);
            theirs.setMix (mix), ours.setMix (mix);
        };
        set (0.15f, 0.3f, c.feedback, 1.0f);

        std::vector<float> a ((size_t) total), b;
        juce::Random rng (11);
        for (auto& v : a)
            v = rng.nextFloat() - 0.5f;
        b = a;
        for (int from = 0; from < total; from += c.callLength)
        {
            const int n = std::min (c.callLength, total - from);
            const double t = from / c.rate;
            if (t > 0.3 && t < 0.6)
                set (4.0f + (float) t, (float) (t - 0.2), c.feedback, 0.7f);
            if (from <= total / 2 && total / 2 < from + n)
            {
                theirs.reset();
                ours.reset();
                set (9.5f, 1.0f, c.feedback * 0.5f, 1.0f);
            }
            float* pa = a.data() + from;
            juce::dsp::AudioBlock<float> block (&pa, 1, (size_t) n);
            theirs.process (juce::dsp::ProcessContextReplacing<float> (block));
            ours.process (b.data() + from, n);
        }
        double signal = 0.0, error = 0.0;
        for (int i = 0; i < total; ++i)
        {
            signal += (double) a[(size_t) i] * a[(size_t) i];
            error += ((double) b[(size_t) i] - a[(size_t) i]) * ((double) b[(size_t) i] - a[(size_t) i]);
        }
        const double nullDb = 10.0 * std::log10 (std::max (error, 1.0e-300) / signal);
        EXPECT_LT (nullDb, -75.0); // white noise through a full, fast sweep: about -86 to -120 dB
    }
}
