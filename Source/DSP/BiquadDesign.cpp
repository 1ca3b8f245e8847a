/*
 * Computes filter coefficients with stateless functions: some hand over to JUCE's float designs,
 * the others evaluate closed forms in the exact order written. Six-value results carry a0 at index
 * 3 for Biquad::setDesign to divide by, while five-value results have it divided out. The
 * angle-based designs share one sin/cos pair from angleOf.
 */
#include "DSP/BiquadDesign.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orv::design
{
namespace
{
using AC = juce::dsp::IIR::ArrayCoefficients<float>;
constexpr float twoPi = 6.2831855f;
constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

// JUCE's order puts the sample rate first, while the bilinear forms below take the frequency
// first; swapped arguments would still compile.
Design highPass (double sampleRate, float frequency, float q) noexcept { return AC::makeHighPass (sampleRate, frequency, q); }

Design lowPass (double sampleRate, float frequency, float q) noexcept { return AC::makeLowPass (sampleRate, frequency, q); }

Design peak (double sampleRate, float frequency, float q, float gain) noexcept
{
    return AC::makePeakFilter (sampleRate, frequency, q, gain);
}

Design lowShelf (double sampleRate, float frequency, float q, float gain) noexcept
{
    return AC::makeLowShelf (sampleRate, frequency, q, gain);
}

Design highShelf (double sampleRate, float frequency, float q, float gain) noexcept
{
    return AC::makeHighShelf (sampleRate, frequency, q, gain);
}

Design highPassDividedByQ (float frequency, float sampleRate, float q) noexcept
{
    const float K = std::tan (pi * frequency / sampleRate);
    // c already divides every term, so the a0 slot is 1. At a quarter of the sample rate K is 1,
    // so q = 1 gives c = 1/3 and about {1/3, -2/3, 1/3, 1, 0, 1/3}.
    const float c = 1.0f / (1.0f + K / q + K * K);
    return { c, -2.0f * c, c, 1.0f, 2.0f * c * (K * K - 1.0f), c * (1.0f - K / q + K * K) };
}

Design highPassTimesInverseQ (float frequency, float sampleRate, float inverseQ) noexcept
{
    const float k = std::tan (pi * frequency / sampleRate);
    const float c = 1.0f / (1.0f + inverseQ * k + k * k);
    return { c, -2.0f * c, c, 1.0f, 2.0f * c * (k * k - 1.0f), c * (1.0f - inverseQ * k + k * k) };
}

Design lowPassDividedByQ (float frequency, float sampleRate, float q) noexcept
{
    // Needs a frequency above 0: at 0 the tangent is 0, N is infinite and the products with c
    // become NaN.
    const float N = 1.0f / std::tan (pi * frequency / sampleRate);
    const float c = 1.0f / (1.0f + N / q + N * N);
    return { c, 2.0f * c, c, 1.0f, 2.0f * c * (1.0f - N * N), c * (1.0f - N / q + N * N) };
}

Angle angleOf (float frequency, float sampleRate) noexcept
{
    const float w = twoPi * frequency / sampleRate;
    return { std::sin (w), std::cos (w) };
}

Normalised unitPeakBandPass (Angle w) noexcept
{
    const float n = 1.0f / (1.0f + w.sinW);
    return { w.sinW * n, 0.0f, -w.sinW * n, -2.0f * w.cosW * n, (1.0f - w.sinW) * n };
}

Normalised bellQHalf (Angle w, float amplitude) noexcept
{
    // With sinW = 1, cosW = 0 and amplitude 2, alpha is 0.5 and m is 2/3, so b0 = 2, b2 = -2/3, a2
    // = 1/3 and the centre gain is (8/3) / (2/3) = 4.
    const float alpha = w.sinW / amplitude;
    const float m = 1.0f / (1.0f + alpha);
    return { (1.0f + amplitude * w.sinW) * m, -2.0f * w.cosW * m, (1.0f - amplitude * w.sinW) * m, -2.0f * w.cosW * m,
             (1.0f - alpha) * m };
}

float onePoleLowPass (float frequency, float sampleRate) noexcept { return 1.0f - std::exp (-twoPi * frequency / sampleRate); }

float decayPerSample (float seconds, float sampleRate) noexcept { return std::exp (-1.0f / (sampleRate * seconds)); }

float decayPerSampleDouble (double seconds, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}
} // namespace orv::design
