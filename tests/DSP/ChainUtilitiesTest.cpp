// The chain's small routines: decibel cache, block scrub, ramp advance, the ramped cab delay
// and the coefficient setters.
#include <gtest/gtest.h>

#include "DSP/ChainUtilities.h"

#include <cmath>
#include <limits>
#include <set>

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

TEST (ProcessCab1Delay, ClampsAtRestAndSteps32SamplesWhileRamping)
{
    constexpr double rate = 48000.0;
    CabDelayLine line (0);
    line.setMaximumDelayInSamples (11); // total size 12: the limit is 10 samples
    line.prepare ({ rate, 128, 1 });
    ASSERT_EQ (cabDelayLimit (line), 10.0f);

    // At rest: 1 ms = 48 samples is beyond the line, so the delay is its limit.
    juce::SmoothedValue<float> ms;
    ms.reset (100);
    ms.setCurrentAndTargetValue (1.0f);
    std::vector<float> x (40);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) i + 1.0f;
    float* ch[] = { x.data() };
    processCab1Delay (rate, (int) x.size(), juce::dsp::AudioBlock<float> (ch, 1, x.size()), line, ms);
    for (size_t i = 10; i < x.size(); ++i)
        EXPECT_FLOAT_EQ (x[i], (float) (i - 10) + 1.0f);

    // Ramping: a 100-sample block takes the delay 4 times (32, 32, 32, 4 samples), each
    // segment with one whole-sample delay on a ramp from 0 to 8 samples.
    CabDelayLine line2 (0);
    line2.setMaximumDelayInSamples (200);
    line2.prepare ({ rate, 128, 1 });
    juce::SmoothedValue<float> ramp;
    ramp.reset (100);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue ((float) (1000.0 * 100.0 / rate)); // 100 samples after 100 steps

    std::vector<float> y (100);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (float) i + 1000.0f;
    float* ch2[] = { y.data() };
    processCab1Delay (rate, (int) y.size(), juce::dsp::AudioBlock<float> (ch2, 1, y.size()), line2, ramp);

    // With a linear input, the interpolated output lags by exactly the segment's delay.
    std::set<long> lags;
    for (size_t i = 0; i < y.size(); ++i)
        if (y[i] > 500.0f) // reads that reach back before the first sample are near 0
            lags.insert (std::lround (1000.0 * ((double) i + 1000.0 - (double) y[i])));
    const double expected[] = { 1.0, 33.0, 65.0, 97.0 }; // delay of each segment's first step
    EXPECT_EQ (lags.size(), 4u);
    size_t k = 0;
    for (long lag : lags)
        EXPECT_NEAR (lag / 1000.0, expected[k++], 1e-3);
    EXPECT_FALSE (ramp.isSmoothing());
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
