/*
 * Runs orv::TptFilter beside juce::dsp::StateVariableTPTFilter and requires equal floats, not
 * merely close ones. One templated helper serves both modes: for each case it prepares a pair of
 * filters, feeds them the same samples, then checks reset and snapToZero. Both filters carry state
 * from sample to sample, so each call on one needs its counterpart on the other in the same order.
 */
#include <gtest/gtest.h>

#include "DSP/TptLowPass.h"

#include <juce_dsp/juce_dsp.h>

#include <random>

namespace
{
// Ours against JUCE's state-variable filter in the same mode: the same samples through noise,
// loud steps and cutoff changes between samples, at the rates and corners the rack uses and at
// the edges.
template <orv::TptOutput Output>
void expectSameAsJuce (juce::dsp::StateVariableTPTFilterType type)
{
    struct Case { double rate; float resonance; std::vector<float> cutoffs; };
    const Case cases[] = { { 44100.0, 0.707f, { 7000.0f, 4000.0f, 7000.0f } },
                           { 96000.0, 0.707f, { 4000.0f, 19000.0f } },
                           { 8000.0, 2.5f, { 3590.0f, 20.0f } },
                           { 192000.0, 0.3f, { 10.0f, 86000.0f } } };
    for (const auto& c : cases)
    {
        orv::TptFilter<Output> ours;
        juce::dsp::StateVariableTPTFilter<float> theirs;
        ours.prepare (c.rate);
        theirs.prepare ({ c.rate, 64, 1 });
        theirs.setType (type);
        ours.setResonance (c.resonance);
        theirs.setResonance (c.resonance);
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        // There is no reset between cutoffs: the state left by one corner frequency runs on into
        // the next.
        for (size_t k = 0; k < c.cutoffs.size(); ++k)
        {
            ours.setCutoffFrequency (c.cutoffs[k]);
            theirs.setCutoffFrequency (c.cutoffs[k]);
            for (int i = 0; i < 3000; ++i)
            {
                // Each stretch of 500 samples opens with 20 at 8.0, far above the noise, so a pass
                // of 3000 holds six loud steps.
                const float x = i % 500 < 20 ? 8.0f : value (rng);
                ASSERT_EQ (ours.processSample (x), theirs.processSample (0, x)) << c.rate << " Hz, cutoff " << c.cutoffs[k] << ", sample " << i;
            }
        }
        ours.reset();
        theirs.reset();
        EXPECT_EQ (ours.processSample (0.5f), theirs.processSample (0, 0.5f)) << "a reset clears the state";
        // A thousand tiny samples and then a thousand of silence let the state shrink towards the
        // values that snapping acts on.
        for (int i = 0; i < 2000; ++i)
        {
            const float x = i < 1000 ? 1.0e-3f : 0.0f;
            ours.processSample (x);
            theirs.processSample (0, x);
            if (i % 100 == 0)
            {
                ours.snapToZero();
                theirs.snapToZero();
            }
        }
        // With zero going in, the output comes from the remaining state alone.
        EXPECT_EQ (ours.processSample (0.0f), theirs.processSample (0, 0.0f)) << "snapToZero as JUCE's";
    }
}
} // namespace

TEST (TptLowPass, IsJuceStateVariableLowPassSampleForSample)
{
    expectSameAsJuce<orv::TptOutput::lowPass> (juce::dsp::StateVariableTPTFilterType::lowpass);
}

TEST (TptLowPass, HighPassIsJuceStateVariableHighPassSampleForSample)
{
    expectSameAsJuce<orv::TptOutput::highPass> (juce::dsp::StateVariableTPTFilterType::highpass);
}
