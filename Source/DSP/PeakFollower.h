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
        state = next (state, x);
        return state;
    }

    void snapToZero() noexcept { juce::dsp::util::snapToZero (state); }

    // The envelopes of one or two followers, each over its own input, in one loop: the two
    // recursions overlap instead of waiting on each other (each bit for bit as on its own).
    static void envelopes (PeakFollower* const* followers, const float* const* in, float* const* out, int count,
                           int n) noexcept
    {
        if (count == 2)
        {
            auto& a = *followers[0];
            auto& b = *followers[1];
            float sa = a.state, sb = b.state;
            for (int i = 0; i < n; ++i)
            {
                sa = a.next (sa, in[0][i]);
                sb = b.next (sb, in[1][i]);
                out[0][i] = sa;
                out[1][i] = sb;
            }
            a.state = sa;
            b.state = sb;
        }
        else if (count == 1)
        {
            auto& a = *followers[0];
            float sa = a.state;
            for (int i = 0; i < n; ++i)
                out[0][i] = sa = a.next (sa, in[0][i]);
            a.state = sa;
        }
    }

private:
    float next (float current, float x) const noexcept
    {
        const float in = std::abs (x);
        const float c = in > current ? attack : release;
        return in + c * (current - in);
    }

    float coefficient (float ms) const noexcept
    {
        return ms < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / ms);
    }

    double expFactor = -0.142;
    float attackTime = 1.0f, releaseTime = 100.0f, attack = 0.0f, release = 0.0f;
    float state = 0.0f;
};
} // namespace orv
