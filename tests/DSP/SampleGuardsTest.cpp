// The guards that replace runaway samples: each value class at every position of a block long
// enough that a vectorised loop's body, not only its scalar tail, sees it.
#include <gtest/gtest.h>

#include "DSP/ChainUtilities.h"
#include "DSP/MathUtilities.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using limits = std::numeric_limits<float>;

const std::vector<float>& edgeValues()
{
    // Each limit appears with its next larger float, so a comparison off by one step shows up:
    // 1.0e6 must survive a limit of 1.0e6, its successor must not. Negative zero and the
    // subnormals 1.0e-40 catch a guard that loses the sign or flushes tiny values.
    static const std::vector<float> v { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, limits::min(), 1.0f, -1.0f, 4.0f,
                                        std::nextafter (4.0f, 5.0f), -std::nextafter (4.0f, 5.0f), 32.0f,
                                        std::nextafter (32.0f, 33.0f), 1.0e6f, std::nextafter (1.0e6f, 2.0e6f),
                                        limits::max(), -limits::max(), limits::infinity(), -limits::infinity(),
                                        limits::quiet_NaN(), -limits::quiet_NaN() };
    return v;
}

// A block of 67 ordinary samples with value at position at.
std::vector<float> blockWith (float value, int at)
{
    // 67 is 4 * 16 + 3, so loops working on 4, 8 or 16 floats at a time all leave samples 64 to 66
    // to the scalar tail; of the positions tested, 66 falls there and 0, 5 and 33 in the body.
    std::vector<float> b (67);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = 0.01f * (float) i - 0.3f;
    b[(size_t) at] = value;
    return b;
}

// Unlike ==, this tells -0.0 from 0.0 and lets a NaN equal itself.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

TEST (SampleGuards, FiniteOrIsIsFiniteForEveryKindOfValue)
{
    for (float x : edgeValues())
    {
        const float expected = std::isfinite (x) ? x : 7.0f;
        EXPECT_TRUE (sameBits (orv::math::finiteOr (x, 7.0f), expected)) << x;
        for (int at : { 0, 5, 33, 66 })
        {
            auto b = blockWith (x, at);
            auto reference = b;
            for (auto& r : reference)
                r = std::isfinite (r) ? r : 7.0f;
            for (auto& s : b)
                s = orv::math::finiteOr (s, 7.0f);
            for (size_t i = 0; i < b.size(); ++i)
                ASSERT_TRUE (sameBits (b[i], reference[i])) << x << " at " << at << ", sample " << i;
        }
    }
}

TEST (SampleGuards, SanitizeSamplesZeroesWhatFailsTheLimitAndKeepsTheRestBitForBit)
{
    for (float x : edgeValues())
        for (int at : { 0, 5, 33, 66 })
        {
            auto b = blockWith (x, at);
            const auto original = b;
            sanitizeSamples (b.data(), (int) b.size(), 1.0e6f);
            for (size_t i = 0; i < b.size(); ++i)
            {
                const float o = original[i];
                // Written with <= so that a NaN, for which the comparison is false, is expected to
                // become 0 like an infinity.
                ASSERT_TRUE (sameBits (b[i], std::abs (o) <= 1.0e6f ? o : 0.0f)) << x << " at " << at << ", sample " << i;
            }
        }
}
