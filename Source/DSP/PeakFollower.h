// A one-channel peak envelope follower with attack and release times in milliseconds: JUCE's
// BallisticsFilter in peak mode, operation for operation (the same coefficients, the same
// per-sample arithmetic), small enough to inline into the chain's per-sample loops.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orv
{
class PeakFollower
{
public:
    PeakFollower() noexcept
    {
        setAttackTime (attackTime);
        setReleaseTime (releaseTime);
    }

    // Coefficients for the rate, state cleared.
    void prepare (double sampleRate) noexcept
    {
        expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
        setAttackTime (attackTime);
        setReleaseTime (releaseTime);
        reset();
    }

    void setAttackTime (float ms) noexcept
    {
        attackTime = ms;
        attack = coefficient (ms);
    }

    void setReleaseTime (float ms) noexcept
    {
        releaseTime = ms;
        release = coefficient (ms);
    }

    void reset() noexcept { state = 0.0f; }

    float processSample (float x) noexcept
    {
        const float in = std::abs (x);
        const float c = in > state ? attack : release;
        state = in + c * (state - in);
        return state;
    }

    void snapToZero() noexcept { juce::dsp::util::snapToZero (state); }

private:
    float coefficient (float ms) const noexcept
    {
        return ms < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / ms);
    }

    double expFactor = -0.142;
    float attackTime = 1.0f, releaseTime = 100.0f, attack = 0.0f, release = 0.0f;
    float state = 0.0f;
};
} // namespace orv
