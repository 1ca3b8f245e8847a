#include "DSP/PeakFollower.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
struct FollowerCase
{
    double rate;
    float attackMs, releaseMs, laterAttackMs, laterReleaseMs;
};
} // namespace

// The chain's followers must give JUCE's peak ballistics bit for bit: the rate, the times
// (including a time below 1 us, which means no smoothing), a time change mid-stream, the
// denormal snap and a reset.
TEST (PeakFollower, IsJuceBallisticsPeakSampleForSample)
{
    const FollowerCase cases[] = {
        { 44100.0, 10.0f, 200.0f, 3.0f, 820.0f },
        { 48000.0, 1.0f, 80.0f, 1.0f, 80.0f },
        { 96000.0, 0.0005f, 30.0f, 77.0f, 0.0f },
        { 22050.0, 5.0f, 330.0f, 2.5f, 180.0f },
    };
    for (const auto& c : cases)
    {
        juce::dsp::BallisticsFilter<float> juceFollower;
        juceFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
        juceFollower.prepare ({ c.rate, 512, 1 });
        juceFollower.setAttackTime (c.attackMs);
        juceFollower.setReleaseTime (c.releaseMs);
        orv::PeakFollower ours;
        ours.prepare (c.rate);
        ours.setAttackTime (c.attackMs);
        ours.setReleaseTime (c.releaseMs);

        std::mt19937 gen (3);
        std::uniform_real_distribution<float> d (-1.5f, 1.5f);
        for (int i = 0; i < 20000; ++i)
        {
            // Bursts and silences, so that both attack and release (and the snap) are reached.
            const float x = (i / 1500) % 2 == 0 ? d (gen) : 0.0f;
            ASSERT_EQ (ours.processSample (x), juceFollower.processSample (0, x)) << c.rate << " sample " << i;
            if (i % 64 == 63)
            {
                ours.snapToZero();
                juceFollower.snapToZero();
            }
            if (i == 9000)
            {
                ours.setAttackTime (c.laterAttackMs);
                ours.setReleaseTime (c.laterReleaseMs);
                juceFollower.setAttackTime (c.laterAttackMs);
                juceFollower.setReleaseTime (c.laterReleaseMs);
            }
            if (i == 15000)
            {
                ours.reset();
                juceFollower.reset();
            }
        }
    }
}

// The block form must be processSample's result and state, for one follower and for two whose
// times and inputs differ (one's recursion must not leak into the other's), over blocks of
// several lengths in a row.
TEST (PeakFollower, EnvelopesOfOneOrTwoAreTheirSamplesBitForBit)
{
    const auto make = [] (float attackMs, float releaseMs) {
        orv::PeakFollower f;
        f.prepare (48000.0);
        f.setAttackTime (attackMs);
        f.setReleaseTime (releaseMs);
        return f;
    };
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> d (-2.0f, 2.0f);
    for (int count : { 1, 2 })
    {
        SCOPED_TRACE (count);
        orv::PeakFollower block[] = { make (1.0f, 30.0f), make (10.0f, 200.0f) };
        orv::PeakFollower sample[] = { make (1.0f, 30.0f), make (10.0f, 200.0f) };
        for (int n : { 64, 1, 37, 0, 200 })
        {
            std::vector<float> in[2], out[2], expected[2];
            for (int k = 0; k < 2; ++k)
            {
                for (int i = 0; i < n; ++i)
                    in[k].push_back (k == 0 ? d (gen) : 0.5f * d (gen) * (float) (i % 50 < 25));
                out[k].assign ((size_t) n, -1.0f);
                for (float x : in[k])
                    expected[k].push_back (sample[k].processSample (x));
            }
            orv::PeakFollower* followers[] = { &block[0], &block[1] };
            const float* ins[] = { in[0].data(), in[1].data() };
            float* outs[] = { out[0].data(), out[1].data() };
            orv::PeakFollower::envelopes (followers, ins, outs, count, n);
            for (int k = 0; k < count; ++k)
                ASSERT_TRUE (n == 0 || std::memcmp (out[k].data(), expected[k].data(), (size_t) n * sizeof (float)) == 0)
                    << k << " " << n;
        }
        for (int k = 0; k < count; ++k)
            EXPECT_EQ (block[k].processSample (0.25f), sample[k].processSample (0.25f)) << k;
        EXPECT_EQ (block[1].processSample (0.0f) == 0.0f, count == 1) << "an unused follower stays untouched";
    }
}
