// Target setting for juce::SmoothedValue that skips a target equal to the current one
// within float rounding, as later JUCE versions do inside setTargetValue (7.0.5 skips
// only an exactly equal target and would restart a running ramp). Any thread that owns
// the ramp; no allocation.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cfloat>
#include <cmath>

namespace orv
{
// True when two targets count as the same: |a - b| <= max(FLT_MIN, FLT_EPSILON x max(|a|, |b|)).
// NaN never equals anything, so a NaN target is always passed on. The maxima are written out
// (std::fmax is a library call here); they differ from it only for a NaN, where |a - b| is NaN
// and the answer false either way.
inline bool sameSmoothedTarget (float a, float b) noexcept
{
    const float magA = std::fabs (a), magB = std::fabs (b);
    const float scaled = FLT_EPSILON * (magA < magB ? magB : magA);
    const float tolerance = scaled > FLT_MIN ? scaled : FLT_MIN;
    return std::fabs (a - b) <= tolerance;
}

template <typename SmoothingType>
inline void setSmoothedTarget (juce::SmoothedValue<float, SmoothingType>& ramp, float newTarget) noexcept
{
    // The equal case first: most calls pass an unchanged target, and it needs no arithmetic.
    const float current = ramp.getTargetValue();
    if (newTarget == current || sameSmoothedTarget (newTarget, current))
        return;
    ramp.setTargetValue (newTarget);
}
} // namespace orv
