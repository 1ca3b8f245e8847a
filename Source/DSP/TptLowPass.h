// A one-channel low- or high-pass in the topology-preserving state-variable form: the
// arithmetic of JUCE's StateVariableTPTFilter in that mode, element for element (swapping one
// for the other changes no sample), but inline, so the caller's loop keeps its state in
// registers. Set up off the audio thread or between samples; processSample on the audio thread.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orv
{
enum class TptOutput
{
    lowPass,
    highPass
};

template <TptOutput Output>
class TptFilter
{
public:
    TptFilter() noexcept { update(); }

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }
    void reset() noexcept { s1 = s2 = 0.0f; }
    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }
    void setCutoffFrequency (float hz) noexcept
    {
        cutoff = hz;
        update();
    }

    float processSample (float x) noexcept
    {
        const float yHP = h * (x - s1 * (g + R2) - s2);
        const float yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const float yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return Output == TptOutput::lowPass ? yLP : yHP;
    }

    // As JUCE's snapToZero: states within 1e-8 of zero become zero.
    void snapToZero() noexcept
    {
        juce::dsp::util::snapToZero (s1);
        juce::dsp::util::snapToZero (s2);
    }

private:
    void update() noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    double sampleRate = 44100.0;
    float cutoff = 1000.0f, resonance = static_cast<float> (1.0 / std::sqrt (2.0));
    float g = 0.0f, h = 0.0f, R2 = 0.0f, s1 = 0.0f, s2 = 0.0f;
};

using TptLowPass = TptFilter<TptOutput::lowPass>;
using TptHighPass = TptFilter<TptOutput::highPass>;
} // namespace orv
