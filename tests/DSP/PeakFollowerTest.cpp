#include "DSP/PeakFollower.h"

#include <gtest/gtest.h>

#include <random>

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
