#include <gtest/gtest.h>

#include "DSP/Biquad.h"
#include "DSP/ChainUtilities.h"

#include <juce_dsp/juce_dsp.h>

#include <random>

namespace
{
std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
} // namespace

// The coefficients JUCE's filter would hold, and its output up to its own rounding.
TEST (Biquad, HoldsJuceCoefficientsAndPlaysJuceFilterUpToRounding)
{
    using AC = juce::dsp::IIR::ArrayCoefficients<float>;
    const std::array<float, 6> designs[] = { AC::makePeakFilter (48000.0, 2150.0f, 0.5f, 1.4f),
                                             AC::makeHighShelf (44100.0, 9000.0f, 0.7f, 3.16f),
                                             AC::makeHighPass (96000.0, 180.0f, 0.707f) };
    for (const auto& d : designs)
    {
        juce::dsp::IIR::Filter<float> theirs (new juce::dsp::IIR::Coefficients<float> (d));
        Biquad ours;
        ours.setDesign (d);
        const auto& held = theirs.coefficients->coefficients;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (ours.coefficients()[(size_t) i], held[i]);

        auto a = noise (3000, 1), b = a;
        for (size_t start = 0; start < a.size(); start += 100)
        {
            float* p = a.data() + start;
            juce::dsp::AudioBlock<float> block (&p, 1, 100);
            theirs.process (juce::dsp::ProcessContextReplacing<float> (block));
            ours.process (b.data() + start, 100);
        }
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1.0e-4f) << i; // single-precision rounding of a 180 Hz corner at 96 kHz
    }

    Biquad f;
    f.setDesign ({ 2.0f, 4.0f, 6.0f, 2.0f, 1.0f, 0.5f });
    EXPECT_EQ (f.coefficients(), (std::array<float, 5> { 1.0f, 2.0f, 3.0f, 0.5f, 0.25f }));
    f.setDesign ({ 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f });
    EXPECT_EQ (f.processSample (0.5f), 0.0f);
    f.setIdentity();
    EXPECT_TRUE (f.isIdentity());
    EXPECT_EQ (f.processSample (0.75f), 0.75f);
}

// A block ends with settled states at zero (JUCE's denormal guard), so silence after a
// faint input is exact silence; a changed design keeps the running state.
TEST (Biquad, SnapsSettledStatesAtTheBlockEndAndKeepsStateAcrossDesigns)
{
    Biquad f;
    applyFilterDesign (f, { FilterType::lowPass, 1000.0, 0.7, 0.0 }, 48000.0);
    std::vector<float> faint (64, 1.0e-9f), silence (64, 0.0f);
    f.process (faint.data(), 64);
    f.process (silence.data(), 64);
    for (float v : silence)
        ASSERT_EQ (v, 0.0f);

    Biquad a, b;
    applyFilterDesign (a, { FilterType::peak, 500.0, 1.0, 6.0 }, 48000.0);
    applyFilterDesign (b, { FilterType::peak, 500.0, 1.0, 6.0 }, 48000.0);
    const auto x = noise (100, 2);
    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ (a.processSample (x[i]), b.processSample (x[i]));
    applyFilterDesign (a, { FilterType::peak, 800.0, 1.0, -6.0 }, 48000.0);
    Biquad fresh;
    applyFilterDesign (fresh, { FilterType::peak, 800.0, 1.0, -6.0 }, 48000.0);
    // The redesigned filter still rings from before: it differs from a fresh one.
    EXPECT_NE (a.processSample (0.0f), fresh.processSample (0.0f));
}
