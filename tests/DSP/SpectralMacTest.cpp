#include <gtest/gtest.h>

#include "DSP/AlignedArray.h"
#include "DSP/SpectralMac.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
struct Spectra
{
    Spectra (int count, int stride, std::mt19937& rng) : data ((size_t) count * 2 * (size_t) stride)
    {
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = dist (rng);
        for (int j = 0; j < count; ++j)
            pointers.push_back (data.get() + (size_t) j * 2 * (size_t) stride);
    }
    AlignedArray<float> data;
    std::vector<const float*> pointers;
};

// The sum bin by bin as the loops of `lanes` must make it: fused multiply-adds in a fixed
// order for the FMA forms, separate products and sums for SSE2.
void referenceSum (float* acc, const Spectra& x, const Spectra& h, int count, int bins, int stride, int lanes)
{
    for (int j = 0; j < count; ++j)
        for (int b = 0; b < bins; ++b)
        {
            const float xr = x.pointers[(size_t) j][b], xi = x.pointers[(size_t) j][b + stride];
            const float hr = h.pointers[(size_t) j][b], hi = h.pointers[(size_t) j][b + stride];
            float& re = acc[b];
            float& im = acc[b + stride];
            if (lanes == 4)
            {
                re = re + (xr * hr - xi * hi);
                im = im + (xr * hi + xi * hr);
            }
            else
            {
                re = std::fma (-xi, hi, std::fma (xr, hr, re));
                im = std::fma (xi, hr, std::fma (xr, hi, im));
            }
        }
}

struct LanesGuard
{
    ~LanesGuard() { orv::limitSpectralMacLanes (16); }
};
} // namespace

// Every form the processor has (SSE2, AVX2, 512-bit) gives its reference's bits, the 512-bit
// one the AVX2 one's, over bins that fill the wide steps and leave eight-bin rests, whatever
// the sums held before; the pair gives each sum the bits of its own call.
TEST (SpectralMac, EveryFormGivesTheReferenceBitsAndThePairEachSumsOwn)
{
    const LanesGuard restore;
    std::mt19937 rng (5);
    for (const int lanes : { 4, 8, 16 })
    {
        if (orv::limitSpectralMacLanes (lanes) != lanes)
            continue;
        for (const int bins : { 8, 24, 72, 520 })
            for (const int count : { 1, 2, 15, 64 })
            {
                const int stride = bins + 8;
                const size_t floats = 2 * (size_t) stride;
                Spectra x (count, stride, rng), h (count, stride, rng), g (count, stride, rng), start (2, stride, rng);
                AlignedArray<float> a (floats), b (floats), pairA (floats), pairB (floats), wantA (floats), wantB (floats);
                for (auto* acc : { &a, &pairA, &wantA })
                    std::memcpy (acc->get(), start.pointers[0], floats * sizeof (float));
                for (auto* acc : { &b, &pairB, &wantB })
                    std::memcpy (acc->get(), start.pointers[1], floats * sizeof (float));

                orv::accumulateSpectra (a.get(), a.get() + stride, x.pointers.data(), h.pointers.data(), count, bins,
                                        stride);
                orv::accumulateSpectra (b.get(), b.get() + stride, x.pointers.data(), g.pointers.data(), count, bins,
                                        stride);
                orv::accumulateSpectraPair ({ pairA.get(), pairA.get() + stride, pairB.get(), pairB.get() + stride },
                                            x.pointers.data(), h.pointers.data(), g.pointers.data(), count, bins,
                                            stride);
                referenceSum (wantA.get(), x, h, count, bins, stride, lanes);
                referenceSum (wantB.get(), x, g, count, bins, stride, lanes);

                const auto same = [floats] (const AlignedArray<float>& p, const AlignedArray<float>& q) {
                    return std::memcmp (p.get(), q.get(), floats * sizeof (float)) == 0;
                };
                const auto where = [&] { return testing::Message() << lanes << " lanes, " << bins << " bins, " << count << " spectra"; };
                EXPECT_TRUE (same (a, wantA)) << where();
                EXPECT_TRUE (same (b, wantB)) << where();
                EXPECT_TRUE (same (pairA, wantA)) << where() << " (pair, first sum)";
                EXPECT_TRUE (same (pairB, wantB)) << where() << " (pair, second sum)";
            }
    }
}
