// Routines the rack's units share: block ramps, equal-power gains and small numeric helpers.
// All audio-thread safe.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "DSP/MathUtilities.h"

#include <cmath>

// Advances a ramp over a block of numSamples and gives its values at the block's first and
// last samples; the units interpolate linearly between them.
void advanceRampOverBlock (juce::SmoothedValue<float>& ramp, int numSamples, float& first, float& last) noexcept;

namespace rack
{
constexpr float halfPi = 1.5707964f;

// The whole number nearest to x, halves away from zero.
inline int nearest (double x) noexcept { return (int) std::round (x); }
// Fraction of the block at sample i: i / (n - 1), 0 for a block of one sample.
inline float blockFraction (int i, int n) noexcept { return n > 1 ? (float) i / (float) (n - 1) : 0.0f; }
using orv::math::lerp;
// A ramp at rest at value: current = target, no steps left.
inline void setRampAt (juce::SmoothedValue<float>& ramp, float value) noexcept { ramp.setCurrentAndTargetValue (value); }
using orv::math::clampf;
// Filter corners stay below Nyquist at low sample rates (a state-variable filter tuned
// above it is unstable, a biquad lands on the mirrored frequency).
inline float belowNyquist (float hz, double sampleRate) noexcept { return std::fmin (hz, 0.45f * (float) sampleRate); }

// Equal-power gains dry = cos (x pi/2), wet = sin (x pi/2) for a mix amount x in 0..1,
// computed again only when x moves (a cos and a sin per sample would cost more than the mix).
struct EqualPowerMix
{
    float dry = 1.0f, wet = 0.0f;
    float last = -1.0f; // no amount yet: the first one computes

    void reset() noexcept { last = -1.0f; }
    void follow (float x) noexcept
    {
        if (x != last)
        {
            last = x;
            dry = std::cos (x * halfPi);
            wet = std::sin (x * halfPi);
        }
    }
};
} // namespace rack
