// The smoothed-target helper: which targets count as the one already set.
#include <gtest/gtest.h>

#include "DSP/SmoothingCompat.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

// Takes the stated formula as the reference for a whole table of float pairs, then checks a few
// named cases and the effect on a running ramp.
TEST (SmoothingCompat, SameTargetIsWithinARoundingOfTheLargerOrFltMin)
{
    using limits = std::numeric_limits<float>;
    const float inf = limits::infinity(), nan = limits::quiet_NaN();
    // The rule as stated, with the library's maxima.
    auto reference = [] (float a, float b)
    { return std::fabs (a - b) <= std::fmax (FLT_MIN, FLT_EPSILON * std::fmax (std::fabs (a), std::fabs (b))); };

    const std::vector<float> values { 0.0f, -0.0f, FLT_MIN, -FLT_MIN, 1.0e-40f, 1.0f, std::nextafter (1.0f, 2.0f),
                                      std::nextafter (std::nextafter (1.0f, 2.0f), 2.0f), std::nextafter (1.0f, 0.0f),
                                      -1.0f, 1000.0f, std::nextafter (1000.0f, 0.0f), limits::max(), inf, -inf, nan };
    // Both orders of each pair are tried. inf against 1 gives inf <= inf, which is true, while inf
    // against itself gives a NaN difference, which is false.
    for (float a : values)
        for (float b : values)
            EXPECT_EQ (orv::sameSmoothedTarget (a, b), reference (a, b)) << a << " vs " << b;

    EXPECT_TRUE (orv::sameSmoothedTarget (1.0f, std::nextafter (1.0f, 2.0f)));
    EXPECT_FALSE (orv::sameSmoothedTarget (1.0f, 1.0001f));
    EXPECT_FALSE (orv::sameSmoothedTarget (nan, nan));

    juce::SmoothedValue<float> ramp;
    ramp.reset (10);
    ramp.setCurrentAndTargetValue (0.0f);
    orv::setSmoothedTarget (ramp, 1.0f);
    ramp.skip (5);
    orv::setSmoothedTarget (ramp, std::nextafter (1.0f, 2.0f)); // the same target: the ramp goes on
    EXPECT_FLOAT_EQ (ramp.getCurrentValue(), 0.5f);
    // Five of the ten steps are left, so this lands on the target. Had the second target restarted
    // the ramp, it would be at 0.75 here.
    ramp.skip (5);
    EXPECT_FLOAT_EQ (ramp.getCurrentValue(), 1.0f);
}
