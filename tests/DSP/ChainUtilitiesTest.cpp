// The chain's small routines: decibel cache, block scrub, ramp advance, the ramped cab delay
// and the coefficient setters.
#include <gtest/gtest.h>

#include "DSP/ChainUtilities.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
CachedDecibelGain preparedGain()
{
    CachedDecibelGain g;
    g.gain.prepare ({ 48000.0, 64, 1 });
    g.gain.setRampDurationSeconds (0.023);
    return g;
}
} // namespace

TEST (CachedDecibelGain, ConvertsOnlyNewValues)
{
    auto g = preparedGain();

    // The first call converts whatever the value (the cache starts as NaN).
    setGainDecibelsCached (g, 0.0f);
    EXPECT_FLOAT_EQ (g.gain.getGainLinear(), 1.0f);

    setGainDecibelsCached (g, -20.0f);
    EXPECT_NEAR (g.gain.getGainLinear(), 0.1f, 1e-7f);

    // A repeated value re-targets with the cached factor, without converting again.
    g.lastLinear = 0.5f;
    setGainDecibelsCached (g, -20.0f);
    EXPECT_FLOAT_EQ (g.gain.getGainLinear(), 0.5f);

    for (float silent : { -100.0f, -120.0f, -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN() })
    {
        setGainDecibelsCached (g, silent);
        EXPECT_EQ (g.gain.getGainLinear(), 0.0f) << silent;
    }
    setGainDecibelsCached (g, -99.9f);
    EXPECT_GT (g.gain.getGainLinear(), 0.0f);
}

// The chain's gain is JUCE's dsp::Gain bit for bit: ramps that end inside a block, targets
// moved mid-ramp, a reset, calls of 1 to 67 samples and the context form.
TEST (ChainGain, IsJuceGainBitForBit)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        juce::dsp::Gain<float> reference;
        ChainGain ours;
        reference.prepare ({ rate, 512, 1 });
        reference.setRampDurationSeconds (0.023);
        ours.prepare ({ rate, 512, 1 });
        ours.setRampDurationSeconds (0.023);

        const float targets[] = { 0.5f, 0.5f, 2.0f, 0.0f, 1.0e-3f, 3.0f, 3.0f, 1.0f };
        int step = 0;
        for (int call = 0; call < 400; ++call)
        {
            if (call % 7 == 0)
            {
                const float t = targets[(size_t) step++ % std::size (targets)];
                reference.setGainLinear (t);
                ours.setGainLinear (t);
            }
            if (call == 250)
            {
                reference.reset();
                ours.reset();
            }
            const int n = 1 + (call * 13) % 67;
            std::vector<float> a ((size_t) n), b;
            for (int i = 0; i < n; ++i)
                a[(size_t) i] = std::sin (0.37f * (float) (call * 67 + i)) * (i % 5 == 0 ? 1.0e-39f : 1.0f);
            b = a;
            float* channels[] = { a.data() };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));
            if (call % 2 == 0)
                ours.process (b.data(), n);
            else
            {
                float* ourChannels[] = { b.data() };
                juce::dsp::AudioBlock<float> ourBlock (ourChannels, 1, (size_t) n);
                ours.process (juce::dsp::ProcessContextReplacing<float> (ourBlock));
            }
            ASSERT_EQ (std::memcmp (a.data(), b.data(), sizeof (float) * (size_t) n), 0) << "rate " << rate << " call " << call;
            ASSERT_EQ (reference.isSmoothing(), ours.isSmoothing());
        }
    }
}

TEST (SanitizeBlock, RemovesNonFiniteAndRunawaySamplesOnly)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    struct Case
    {
        float in, out;
    } cases[] = { { 1000001.0f, 0.0f }, { -1000001.0f, 0.0f }, { 1000000.0f, 1000000.0f }, { -1000000.0f, -1000000.0f },
                  { inf, 0.0f },        { -inf, 0.0f },        { 0.25f, 0.25f },           { denormal, denormal },
                  { 0.0f, 0.0f } };

    std::vector<float> a, b;
    for (auto& c : cases)
    {
        a.push_back (c.in);
        b.push_back (-c.in);
    }
    a.push_back (std::numeric_limits<float>::quiet_NaN());
    b.push_back (std::numeric_limits<float>::quiet_NaN());

    float* channels[] = { a.data(), b.data() };
    sanitizeBlock (juce::dsp::AudioBlock<float> (channels, 2, a.size()));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (a[i], cases[i].out) << i;
        EXPECT_EQ (b[i], cases[i].out == 0.0f ? 0.0f : -cases[i].out) << i;
    }
    EXPECT_EQ (a.back(), 0.0f);
    EXPECT_EQ (b.back(), 0.0f);
}

TEST (TakeBlockRampValue, ReturnsTheFirstValueAndSkipsTheRest)
{
    juce::SmoothedValue<float> ramp;
    ramp.reset (10);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);
    ramp.skip (5); // 5 steps left

    EXPECT_NEAR (takeBlockRampValue (64, ramp), 0.6f, 1e-6f);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getCurrentValue(), 1.0f);

    // A block shorter than the remaining steps moves by exactly its length.
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);
    EXPECT_NEAR (takeBlockRampValue (4, ramp), 0.1f, 1e-6f);
    EXPECT_NEAR (ramp.getCurrentValue(), 0.4f, 1e-6f);
    EXPECT_TRUE (ramp.isSmoothing());

    // A ramp at rest gives its target.
    juce::SmoothedValue<float> still;
    still.setCurrentAndTargetValue (0.3f);
    EXPECT_EQ (takeBlockRampValue (1, still), 0.3f);
}

TEST (FilterDesigns, ClampBelowNyquistAndMatchJuceElsewhere)
{
    using AC = juce::dsp::IIR::ArrayCoefficients<float>;
    // Within range the design is JUCE's own.
    EXPECT_EQ (makeFilterDesign ({ FilterType::highShelf, 9000, 0.7, 10 }, 48000.0),
               AC::makeHighShelf (48000.0, 9000.0f, 0.7f, std::pow (10.0f, 0.5f)));
    // At 16 kHz the 9 kHz shelf would sit above Nyquist: it is built at 0.45 x rate.
    EXPECT_EQ (clampedDesignFrequency ({ FilterType::highShelf, 9000, 0.7, 10 }, 16000.0), 7200.0);
    EXPECT_EQ (makeFilterDesign ({ FilterType::highShelf, 9000, 0.7, 10 }, 16000.0),
               AC::makeHighShelf (16000.0, 7200.0f, 0.7f, std::pow (10.0f, 0.5f)));
    // A design with its own limit keeps it.
    EXPECT_EQ (clampedDesignFrequency ({ FilterType::lowPass, 15680, 0.707, 0, 0.49 }, 32000.0), 15680.0);
    // -100 dB and below is a gain factor of 1e-15, not 0.
    const auto silentPeak = makeFilterDesign ({ FilterType::peak, 1000, 1, -200 }, 48000.0);
    for (float c : silentPeak)
        EXPECT_TRUE (std::isfinite (c));
}

TEST (Shapers, MapZeroToExactlyZero)
{
    EXPECT_EQ (shapers::pade (0.0f, 0.8f), 0.0f);
    EXPECT_EQ (shapers::pade (0.0f, 3.6f), 0.0f);
    EXPECT_EQ (shapers::cleanPade08 (0.0f), 0.0f);
    EXPECT_EQ (shapers::cleanPade12 (0.0f), 0.0f);
    float silence[3] = { 0.0f, 0.0f, 0.0f };
    shapers::tanhOfScaled (silence, 3, 2.0f);
    EXPECT_EQ (silence[1], 0.0f);
    // P is odd and close to tanh for small arguments.
    EXPECT_NEAR (shapers::padeCore (0.3f), std::tanh (0.3f), 1e-3f);
    EXPECT_EQ (shapers::padeCore (-0.7f), -shapers::padeCore (0.7f));
}
