// Every second-order (and one-pole) coefficient design the DSP uses, in one place. Each
// design keeps the exact float/double arithmetic of the caller it was written for: where two
// callers compute the same response with a different operation order, both forms are here
// under their own names, so that moving a caller here never changes a bit of its output.
#pragma once

#include <array>

namespace orv::design
{
// {b0, b1, b2, a0, a1, a2}, not normalised: what Biquad::setDesign takes.
using Design = std::array<float, 6>;

// {b0, b1, b2, a1, a2}, already normalised by a0.
using Normalised = std::array<float, 5>;

// ---- the cookbook forms as JUCE's IIR::ArrayCoefficients<float> compute them ----------------
// Frequencies in Hz, gains as linear amplitude factors.
Design highPass (double sampleRate, float frequency, float q) noexcept;
Design lowPass (double sampleRate, float frequency, float q) noexcept;
Design peak (double sampleRate, float frequency, float q, float gain) noexcept;
Design lowShelf (double sampleRate, float frequency, float q, float gain) noexcept;
Design highShelf (double sampleRate, float frequency, float q, float gain) noexcept;

// ---- bilinear second-order passes in single precision, with K = tan (pi f / fs) -------------
// c = 1 / (1 + K / q + K^2) (the cab EQ's form).
Design highPassDividedByQ (float frequency, float sampleRate, float q) noexcept;
// c = 1 / (1 + (1/q) K + K^2), the reciprocal of q given (the delay's feedback form).
Design highPassTimesInverseQ (float frequency, float sampleRate, float inverseQ) noexcept;
// The low-pass written with N = 1 / K: c = 1 / (1 + N / q + N^2).
Design lowPassDividedByQ (float frequency, float sampleRate, float q) noexcept;

// ---- designs from a precomputed angle w = 2 pi f / fs ---------------------------------------
struct Angle
{
    float sinW = 0.0f;
    float cosW = 1.0f;
};

// sin and cos of 2 pi f / fs in single precision (2 pi rounded to float).
Angle angleOf (float frequency, float sampleRate) noexcept;

// Band-pass at Q 0.5 (alpha = sin w) with a 0 dB peak.
Normalised unitPeakBandPass (Angle w) noexcept;

// Peaking bell at Q 0.5 whose centre gain is amplitude^2 (amplitude = 10^(dB/40)).
Normalised bellQHalf (Angle w, float amplitude) noexcept;

// ---- one-pole coefficients --------------------------------------------------------------
// 1 - e^(-2 pi f / fs): the share of the input a one-pole low-pass at f takes per sample.
float onePoleLowPass (float frequency, float sampleRate) noexcept;

// e^(-1 / (seconds fs)): what an exponential decay keeps per sample, in single precision ...
float decayPerSample (float seconds, float sampleRate) noexcept;
// ... and computed in double precision, rounded once at the end.
float decayPerSampleDouble (double seconds, double sampleRate) noexcept;
} // namespace orv::design
