/*
 * Compares one orv::accumulateSpectraPair call with two orv::accumulateSpectra calls on the same
 * random input. A helper keeps the random spectra in one aligned block and hands out a pointer to
 * each. The separate and the paired sums start from copies of the same random values, and memcmp
 * compares them afterwards, so even a differing sign of zero fails.
 */
#include <gtest/gtest.h>

#include "DSP/AlignedArray.h"
#include "DSP/SpectralMac.h"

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
        // Spectrum j starts j * 2 * stride floats in: with stride 16, spectrum 3 starts at float
        // 96.
        for (int j = 0; j < count; ++j)
            pointers.push_back (data.get() + (size_t) j * 2 * (size_t) stride);
    }
    // Owns the floats that the pointers refer to, so they hold only as long as this block does.
    AlignedArray<float> data;
    std::vector<const float*> pointers;
};
} // namespace

// The pair must give each sum the bits of its own call: the same products, added in the
// same order, for every bin (the sixteen-bin steps and the eight-bin rest), whatever the
// sums held before.
TEST (SpectralMac, PairGivesEachSumTheBitsOfItsOwnCall)
{
    std::mt19937 rng (5);
    // Each size leaves a rest of eight: 8 = 0 * 16 + 8, 72 = 4 * 16 + 8, 520 = 32 * 16 + 8.
    for (const int bins : { 8, 72, 520 })
        for (const int count : { 1, 2, 15, 64 })
        {
            // The eight floats past the bins are compared too, so a stray write by one route alone
            // shows up.
            const int stride = bins + 8;
            Spectra x (count, stride, rng), h (count, stride, rng), g (count, stride, rng), start (2, stride, rng);
            AlignedArray<float> a (2 * (size_t) stride), b (2 * (size_t) stride);
            AlignedArray<float> pairA (2 * (size_t) stride), pairB (2 * (size_t) stride);
            for (auto* acc : { &a, &pairA })
                std::memcpy (acc->get(), start.pointers[0], 2 * (size_t) stride * sizeof (float));
            for (auto* acc : { &b, &pairB })
                std::memcpy (acc->get(), start.pointers[1], 2 * (size_t) stride * sizeof (float));

            orv::accumulateSpectra (a.get(), a.get() + stride, x.pointers.data(), h.pointers.data(), count, bins, stride);
            orv::accumulateSpectra (b.get(), b.get() + stride, x.pointers.data(), g.pointers.data(), count, bins, stride);
            orv::accumulateSpectraPair ({ pairA.get(), pairA.get() + stride, pairB.get(), pairB.get() + stride },
                                        x.pointers.data(), h.pointers.data(), g.pointers.data(), count, bins, stride);

            EXPECT_EQ (std::memcmp (a.get(), pairA.get(), 2 * (size_t) stride * sizeof (float)), 0)
                << bins << " bins, " << count << " spectra (first sum)";
            EXPECT_EQ (std::memcmp (b.get(), pairB.get(), 2 * (size_t) stride * sizeof (float)), 0)
                << bins << " bins, " << count << " spectra (second sum)";
        }
}
