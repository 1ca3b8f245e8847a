// State and helpers of the fast-mode pitch detector: a time-domain period detector over a
// 2560-sample window, with a spectral detector consulted in the 190..430 Hz band. Owned by
// TunerEngine; used on the "TunerEngine" thread, prepared while that thread is stopped.
#pragma once

#include "Tuner/NoteTracker.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <vector>

struct PitchEstimate
{
    float frequency = 0.0f; // Hz, 0 = none
    float confidence = 0.0f;
};

// Second-order section with float state, transposed direct form II.
struct FloatBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    void processInPlace (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            const float out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            x[i] = out;
        }
    }

    // State values within +-1e-8 (and any non-finite value) become 0 after each window.
    void snapToZero() noexcept
    {
        if (! std::isfinite (s1) || std::abs (s1) <= 1.0e-8f)
            s1 = 0.0f;
        if (! std::isfinite (s2) || std::abs (s2) <= 1.0e-8f)
            s2 = 0.0f;
    }

    void clear() noexcept { s1 = s2 = 0.0f; }
};

struct FastAnalysisState
{
    static constexpr float highPassHz = 23.0f, lowPassHz = 3600.0f;
    static constexpr float dcCoefficient = 0.995f;

    FloatBiquad highPass, lowPass;
    float dcPreviousOutput = 0.0f, dcPreviousInput = 0.0f;

    std::vector<float> difference, normalised;
    std::vector<float> spectralCopy;
    std::vector<float> fftBuffer;
    std::vector<float> harmonic;
    std::vector<float> hann;
    int fftOrder = 0;
    int fftSize = 1;
    std::unique_ptr<juce::dsp::FFT> fft;

    NoteTracker tracker { NoteTracker::Mode::fast };
};

// Root mean square with double accumulation.
float rmsOf (const float* x, int n) noexcept;
// Centre clipping with a threshold of 5 to 8 % of the RMS, growing with the crest factor.
void centreClip (float* x, int n) noexcept;
// Which of the period estimate (f1, c1) and the spectral estimate (f2, c2) a fast step keeps.
PitchEstimate chooseFastEstimate (PitchEstimate period, PitchEstimate spectral) noexcept;
