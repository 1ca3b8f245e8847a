#include <gtest/gtest.h>

#include "DSP/FastMath.h"
#include "DSP/FastMathExactBlock.h"
#include "DSP/FastMathPow.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
int64_t ulpsApart (float a, float b)
{
    int32_t ia, ib;
    std::memcpy (&ia, &a, 4);
    std::memcpy (&ib, &b, 4);
    // Order negative floats below positive ones.
    const int64_t oa = ia < 0 ? (int64_t) INT32_MIN - ia : ia, ob = ib < 0 ? (int64_t) INT32_MIN - ib : ib;
    return std::abs (oa - ob);
}

// Every 997th float of [-12, 12] (both signs, denormals and zeros included), and the edges.
std::vector<float> probes()
{
    std::vector<float> v { 0.0f, -0.0f, 0.625f, -0.625f, 9.0f, 1.0e30f, -1.0e30f, INFINITY, -INFINITY };
    for (uint32_t u = 0; u < 0x41400000u; u += 997)
    {
        float f;
        std::memcpy (&f, &u, 4);
        v.push_back (f);
        v.push_back (-f);
    }
    return v;
}
} // namespace

TEST (FastMath, TanhIsWithinOneUlpEverywhere)
{
    const auto x = probes();
    std::vector<float> block (x.size()), baseline (x.size());
    orv::tanhBlock (x.data(), block.data(), (int) x.size());
    orv::tanhBlockBaseline (x.data(), baseline.data(), (int) x.size());

    int64_t worst = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float exact = (float) std::tanh ((double) x[i]);
        for (float got : { orv::fastTanh (x[i]), block[i], baseline[i] })
            worst = std::max (worst, ulpsApart (got, exact));
        ASSERT_LE (worst, 1) << "x = " << x[i];
    }
    EXPECT_EQ (orv::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (block[0], 0.0f);
}

// Block lengths that leave a remainder, in place.
TEST (FastMath, TanhBlockHandlesAnyLengthInPlace)
{
    for (int n = 0; n < 20; ++n)
    {
        std::vector<float> x ((size_t) n + 1, 7.0f);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.1f * (float) i - 0.9f;
        const auto original = x;
        orv::tanhBlock (x.data(), x.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_LE (ulpsApart (x[(size_t) i], (float) std::tanh ((double) original[(size_t) i])), 1);
        EXPECT_EQ (x[(size_t) n], 7.0f); // nothing written past the end
    }
}

// A NaN stays NaN in every lane and in the tail, so the sample guards silence it rather than
// hearing a full-scale sample.
TEST (FastMath, TanhBlockKeepsNaN)
{
    for (auto* block : { &orv::tanhBlock, &orv::tanhBlockBaseline })
        for (int at = 0; at < 11; ++at)
        {
            std::vector<float> x (11, 0.5f);
            x[(size_t) at] = (at % 2 == 0 ? 1.0f : -1.0f) * NAN;
            block (x.data(), x.data(), (int) x.size());
            for (int i = 0; i < 11; ++i)
                EXPECT_EQ (std::isnan (x[(size_t) i]), i == at) << "NaN at " << at << ", sample " << i;
        }
}

// The exact block is the scalar function bit for bit (every float up to 12 in magnitude by
// probes, beyond, infinities and odd lengths), so a loop can move to it with no change of sound.
TEST (FastMath, ExactTanhBlockIsTheScalarBitForBit)
{
    auto x = probes();
    for (uint32_t u = 0x41400000u; u < 0x7f800000u; u += 65521)
    {
        float f;
        std::memcpy (&f, &u, 4);
        x.push_back (f);
        x.push_back (-f);
    }
    for (int tail = 0; tail < 9; ++tail)
    {
        const int n = (int) x.size() - tail;
        std::vector<float> block (x), baseline (x.size());
        orv::fastTanhBlock (block.data(), block.data(), n);
        orv::fastTanhBlockBaseline (x.data(), baseline.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const float scalar = orv::fastTanh (x[(size_t) i]);
            ASSERT_EQ (std::memcmp (&block[(size_t) i], &scalar, 4), 0) << "x = " << x[(size_t) i];
            ASSERT_EQ (std::memcmp (&baseline[(size_t) i], &scalar, 4), 0) << "x = " << x[(size_t) i];
        }
        if (tail > 0)
        {
            EXPECT_EQ (block[(size_t) n], x[(size_t) n]); // nothing written past the end
        }
    }
    float nan = NAN;
    orv::fastTanhBlock (&nan, &nan, 1);
    EXPECT_TRUE (std::isnan (nan));
}

// sin within 2 ulp where the rack's oscillators call it, and at its zeros and peaks.
TEST (FastMath, SinIsWithinTwoUlpUpToTwenty)
{
    std::vector<float> x { 0.0f, -0.0f, 3.14159274f, -3.14159274f, 1.57079637f, 6.28318548f, 20.0f, -20.0f };
    for (uint32_t u = 0; u < 0x41a00000u; u += 1009)
    {
        float f;
        std::memcpy (&f, &u, 4);
        x.push_back (f);
        x.push_back (-f);
    }
    std::vector<float> block (x.size()), baseline (x.size());
    orv::sinBlock (x.data(), block.data(), (int) x.size());
    orv::sinBlockBaseline (x.data(), baseline.data(), (int) x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float exact = (float) std::sin ((double) x[i]);
        for (float got : { orv::fastSin (x[i]), block[i], baseline[i] })
            ASSERT_LE (ulpsApart (got, exact), 2) << "x = " << x[i];
    }
}

// The block pow within 1 ulp of the exact value over what the chain gives it: |x|^1.08 of the
// CRUNCH drive (every 257th float up to 1e6, denormals included), e^0.55 of its preamp
// (envelopes in [0, 1]) and 10^y of the SNAPPER's gain (y in [-5, 0]); and its edges.
TEST (FastMath, PowBlockIsWithinOneUlpOfTheExactValue)
{
    struct Case
    {
        float y, lo, hi;
        uint32_t stride;
    } cases[] = { { 1.08f, 0.0f, 1.0e6f, 257 }, { 0.55f, 0.0f, 1.0f, 61 }, { -0.5f, 1.0e-30f, 1.0e30f, 4099 } };
    for (const auto& c : cases)
    {
        std::vector<float> x;
        uint32_t lo, hi;
        std::memcpy (&lo, &c.lo, 4);
        std::memcpy (&hi, &c.hi, 4);
        for (uint32_t u = lo; u <= hi; u += c.stride)
        {
            float f;
            std::memcpy (&f, &u, 4);
            x.push_back (f);
        }
        std::vector<float> block (x.size()), baseline (x.size());
        orv::powBlock (x.data(), c.y, block.data(), (int) x.size());
        orv::powBlockBaseline (x.data(), c.y, baseline.data(), (int) x.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float exact = (float) std::pow ((double) x[i], (double) c.y);
            ASSERT_LE (ulpsApart (block[i], exact), 1) << "x = " << x[i] << " y = " << c.y;
            ASSERT_LE (ulpsApart (baseline[i], exact), 1) << "x = " << x[i] << " y = " << c.y;
        }
    }

    std::vector<float> y;
    for (float v = -5.0f; v <= 0.0f; v = v + 3.0e-6f)
        y.push_back (v);
    y.push_back (0.0f);
    std::vector<float> block (y.size()), baseline (y.size());
    orv::powOfBlock (10.0f, y.data(), block.data(), (int) y.size());
    orv::powOfBlockBaseline (10.0f, y.data(), baseline.data(), (int) y.size());
    for (size_t i = 0; i < y.size(); ++i)
    {
        const float exact = (float) std::pow (10.0, (double) y[i]);
        ASSERT_LE (ulpsApart (block[i], exact), 1) << "y = " << y[i];
        ASSERT_LE (ulpsApart (baseline[i], exact), 1) << "y = " << y[i];
    }
    EXPECT_EQ (block.back(), 1.0f);

    // Edges, and lengths that leave a remainder.
    const float edges[] = { 0.0f, -0.0f, INFINITY, -1.0f, NAN, 1.0f, 1.0e-45f };
    float out[7];
    orv::powBlock (edges, 1.08f, out, 7);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
    EXPECT_EQ (out[2], INFINITY);
    EXPECT_TRUE (std::isnan (out[3]));
    EXPECT_TRUE (std::isnan (out[4]));
    EXPECT_EQ (out[5], 1.0f);
    EXPECT_EQ (out[6], 0.0f);
    orv::powBlock (edges, 0.0f, out, 1);
    EXPECT_EQ (out[0], 1.0f);
    for (int n = 0; n < 9; ++n)
    {
        std::vector<float> v ((size_t) n + 1, 7.0f);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = 0.5f + (float) i;
        orv::powBlock (v.data(), 2.0f, v.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (v[(size_t) i], (0.5f + (float) i) * (0.5f + (float) i));
        EXPECT_EQ (v[(size_t) n], 7.0f);
    }
}
