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

// A cascade in one pass is bit for bit the sections one after another, for every length of
// cascade (short ones, pipelined ones, more than one pass), with transparent sections in it,
// and block lengths below and above the number of sections.
TEST (Biquad, CascadeIsSectionsOneAfterAnotherExactly)
{
    using T = FilterType;
    const FilterDesign designs[] = { { T::peak, 105, 2.0, 6 },     { T::peak, 625, 1.1, 0 },  { T::highShelf, 9000, 0.7, 10 },
                                     { T::highPass, 25, 0.707, 0 }, { T::lowPass, 17000, 0.707, 0 }, { T::peak, 1500, 0.707, 2.5 },
                                     { T::lowShelf, 150, 0.7, -4 }, { T::peak, 4440, 4.0, 0 },  { T::peak, 2150, 0.5, 3 },
                                     { T::highPass, 180, 0.707, 0 }, { T::peak, 5000, 0.5, 9 } };
    std::mt19937 rng (9);
    for (int count = 1; count <= 11; ++count)
    {
        std::vector<Biquad> one (11), other (11);
        for (int k = 0; k < count; ++k)
        {
            applyFilterDesign (one[(size_t) k], designs[k], 48000.0);
            applyFilterDesign (other[(size_t) k], designs[k], 48000.0);
        }
        std::vector<Biquad*> sections;
        for (int k = 0; k < count; ++k)
            sections.push_back (&other[(size_t) k]);

        auto x = noise (4000, (unsigned) count);
        x[5] = -0.0f;
        auto y = x;
        for (size_t start = 0; start < x.size();)
        {
            const int n = (int) std::min<size_t> (1 + rng() % 70, x.size() - start);
            for (int k = 0; k < count; ++k)
                one[(size_t) k].process (x.data() + start, n);
            Biquad::processCascade (sections.data(), count, y.data() + start, n);
            start += (size_t) n;
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], y[i]) << count << " sections, sample " << i;
    }

    Biquad a, b, c, d;
    applyFilterDesign (a, designs[0], 96000.0);
    applyFilterDesign (c, designs[0], 96000.0);
    applyFilterDesign (b, designs[3], 96000.0);
    applyFilterDesign (d, designs[3], 96000.0);
    auto xa = noise (300, 20), xb = noise (300, 21);
    auto ya = xa, yb = xb;
    a.process (xa.data(), 300);
    b.process (xb.data(), 300);
    Biquad::processPair (c, ya.data(), d, yb.data(), 300);
    EXPECT_EQ (xa, ya);
    EXPECT_EQ (xb, yb);
}
