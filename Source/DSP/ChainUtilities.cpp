/*
 * Gives the chain its decibel gains, sample scrub, filter coefficients and CLEAN shapers. A gain
 * is prepared first and then retargeted in decibels; its ramp moves only as samples are processed.
 * A filter design has its frequency, Q and gain bounded before the coefficients are computed and
 * installed in the biquad.
 */
#include "DSP/ChainUtilities.h"
#include "DSP/FastMath.h"

void setGainDecibelsCached (CachedDecibelGain& g, float decibels) noexcept
{
    // lastDecibels starts as NaN, which equals nothing, so the first call always converts.
    if (decibels == g.lastDecibels)
    {
        g.gain.setGainLinear (g.lastLinear);
        return;
    }
    g.lastDecibels = decibels;
    g.lastLinear = decibelsToGainOrSilence (decibels);
    g.gain.setGainLinear (g.lastLinear);
}

void sanitizeSamples (float* samples, int numSamples, float limit) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        // Written so that NaN fails the test and is replaced too; every sample is stored
        // (the kept ones unchanged) so that the loop vectorises.
        samples[i] = std::abs (x) <= limit ? x : 0.0f;
    }
}

void sanitizeBlock (juce::dsp::AudioBlock<float> block) noexcept
{
    constexpr float limit = 1.0e6f;
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        sanitizeSamples (block.getChannelPointer (ch), (int) block.getNumSamples(), limit);
}

float takeBlockRampValue (int numSamples, juce::SmoothedValue<float>& ramp) noexcept
{
    // Reading the value already advances the ramp one step, so a block of 64 skips 63 more.
    const float first = ramp.getNextValue();
    if (numSamples >= 2)
        ramp.skip (numSamples - 1);
    return first;
}

double clampedDesignFrequency (const FilterDesign& d, double sampleRate) noexcept
{
    // The inner jmax keeps the upper limit from falling below 1 Hz. At 48 kHz with maxFraction
    // 0.45, a 30 kHz request is built at 21.6 kHz.
    return juce::jlimit (1.0, juce::jmax (1.0, d.maxFraction * sampleRate), d.frequency);
}

std::array<float, 6> makeFilterDesign (const FilterDesign& d, double sampleRate) noexcept
{
    const auto f = (float) clampedDesignFrequency (d, sampleRate);
    const auto q = (float) juce::jmax (1.0e-3, d.q);
    const auto gain = juce::jmax (1.0e-15f, decibelsToGainOrSilence ((float) d.gainDb));

    switch (d.type)
    {
        case FilterType::highPass:  return orv::design::highPass (sampleRate, f, q);
        case FilterType::lowPass:   return orv::design::lowPass (sampleRate, f, q);
        case FilterType::lowShelf:  return orv::design::lowShelf (sampleRate, f, q, gain);
        case FilterType::highShelf: return orv::design::highShelf (sampleRate, f, q, gain);
        // Peak leaves the switch for the final return, so every path yields a design.
        case FilterType::peak:      break;
    }
    return orv::design::peak (sampleRate, f, q, gain);
}

void applyFilterDesign (Biquad& filter, const FilterDesign& d, double sampleRate) noexcept
{
    filter.setDesign (makeFilterDesign (d, sampleRate));
}

namespace shapers
{
namespace
{
// Initialised before main, so the audio thread never runs a guarded static initialiser.
const float cleanOffset08 = padeOffset (0.8f);
const float cleanOffset12 = padeOffset (1.2f);
} // namespace

// At x = 0 the curve and its offset are evaluated at the same argument and cancel exactly.
float cleanPade08 (float x) noexcept { return pade (x, 0.8f, cleanOffset08); }
float cleanPade12 (float x) noexcept { return pade (x, 1.2f, cleanOffset12); }

void tanhOfScaled (float* x, int n, float gain) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = gain * x[i];
    orv::tanhBlock (x, x, n);
}

void cleanPade08 (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = cleanPade08 (x[i]);
}

void cleanPade12 (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = cleanPade12 (x[i]);
}
} // namespace shapers

void prepareGain (CachedDecibelGain& g, const juce::dsp::ProcessSpec& spec)
{
    // The rate has to be stored first, because ChainGain::reset does nothing while it is 0. At
    // 44.1 kHz the ramp is 1014 steps. The cached decibels and the target survive.
    g.gain.prepare (spec);
    g.gain.setRampDurationSeconds (chainTimes::mixSeconds);
    g.gain.reset();
}
