#include <gtest/gtest.h>

#include "DSP/FractionalDelayLine.h"

#include <random>

namespace
{
// The same random pushes, pops, delay changes and resets through ours and JUCE's.
template <orv::Interpolation Kind, typename Juce>
void compareWithJuce (int maxDelay)
{
    orv::FractionalDelayLine<Kind> ours (maxDelay);
    Juce theirs (maxDelay);
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    ours.prepare (spec);
    theirs.prepare (spec);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f), delay (0.0f, (float) maxDelay + 2.0f);
    for (int step = 0; step < 20000; ++step)
    {
        const int ch = step % 2;
        const float x = value (rng);
        switch (rng() % 8)
        {
            case 0: { const float d = delay (rng); ours.setDelay (std::min (d, (float) maxDelay)); theirs.setDelay (std::min (d, (float) maxDelay)); break; }
            case 1: { const float d = delay (rng) * 0.5f; ASSERT_EQ (ours.popSample (ch, d, false), theirs.popSample (ch, d, false)); break; }
            case 2: if (step % 997 == 0) { ours.reset(); theirs.reset(); } break;
            default: ours.pushSample (ch, x); theirs.pushSample (ch, x); ASSERT_EQ (ours.popSample (ch), theirs.popSample (ch)) << step; break;
        }
    }
    std::vector<float> a (300), b (300);
    for (auto& v : a)
        v = value (rng);
    b = a;
    float* pa = a.data();
    juce::dsp::AudioBlock<float> block (&pa, 1, a.size());
    orv::FractionalDelayLine<Kind> oursMono (maxDelay);
    Juce theirsMono (maxDelay);
    oursMono.prepare ({ 48000.0, 300, 1 });
    theirsMono.prepare ({ 48000.0, 300, 1 });
    oursMono.setDelay (3.25f);
    theirsMono.setDelay (3.25f);
    theirsMono.process (juce::dsp::ProcessContextReplacing<float> (block));
    oursMono.process (b.data(), 0, (int) b.size());
    EXPECT_EQ (a, b);
}
} // namespace

TEST (FractionalDelayLine, IsJuceDelayLineSampleForSample)
{
    using namespace juce::dsp;
    for (int maxDelay : { 0, 3, 17, 1000 })
    {
        compareWithJuce<orv::Interpolation::linear, DelayLine<float, DelayLineInterpolationTypes::Linear>> (maxDelay);
        compareWithJuce<orv::Interpolation::lagrange3rd, DelayLine<float, DelayLineInterpolationTypes::Lagrange3rd>> (maxDelay);
    }
}
