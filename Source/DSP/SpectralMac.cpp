/*
 * Multiplies complex spectra bin by bin and adds the products to running sums, in three forms:
 * many pairs into one sum, many inputs against two sets of partners into two sums, and one product
 * on top of a separate base. The entry points at the end call through pointers set once during
 * static initialisation, to AVX2/FMA kernels where the CPU has them and to SSE2 ones otherwise. An
 * input spectrum is one pointer, with its imaginary parts stride floats after the real ones, while
 * sums use separate real and imaginary arrays. Callers can't tell which kernel runs, so their
 * arrays must suit the stricter one: 32-byte alignment and a stride that is a multiple of eight.
 */
#include "DSP/SpectralMac.h"
#include "DSP/CpuFeatures.h"

#include <immintrin.h>

namespace orv
{
namespace
{
using AccumulateFn = void (*) (float*, float*, const float* const*, const float* const*, int, int, int) noexcept;
using AccumulatePairFn = void (*) (const SpectrumSums&, const float* const*, const float* const*, const float* const*,
                                   int, int, int) noexcept;
using MultiplyFn = void (*) (float*, float*, const float*, const float*, const float*, const float*, int, int) noexcept;

// Eight bins per step, two four-lane halves; the sums stay in registers across the spectra.
void accumulateSse2 (float* accRe, float* accIm, const float* const* x, const float* const* h, int count, int bins,
                     int stride) noexcept
{
    // The last step is always a full eight bins, so the arrays need padding up to a multiple of
    // eight. With bins = 129 the final step starts at 128 and reads and writes up to index 135.
    for (int b = 0; b < bins; b += 8)
    {
        // The sums start from what the arrays already hold, so the caller clears them for a fresh
        // total. With count = 0 the same values are stored back.
        __m128 r0 = _mm_load_ps (accRe + b), r1 = _mm_load_ps (accRe + b + 4);
        __m128 i0 = _mm_load_ps (accIm + b), i1 = _mm_load_ps (accIm + b + 4);
        for (int j = 0; j < count; ++j)
        {
            // Only the bin offset is added here; the imaginary parts sit at the same offset one
            // stride later, so the aligned loads also depend on the stride.
            const float* xr = x[j] + b;
            const float* xi = xr + stride;
            const float* hr = h[j] + b;
            const float* hi = hr + stride;
            const __m128 xr0 = _mm_load_ps (xr), xr1 = _mm_load_ps (xr + 4);
            const __m128 xi0 = _mm_load_ps (xi), xi1 = _mm_load_ps (xi + 4);
            const __m128 hr0 = _mm_load_ps (hr), hr1 = _mm_load_ps (hr + 4);
            const __m128 hi0 = _mm_load_ps (hi), hi1 = _mm_load_ps (hi + 4);
            // Complex product: real = xr·hr - xi·hi, imaginary = xr·hi + xi·hr. For x = 1 + 2j and
            // h = 3 + 4j this adds 3 - 8 = -5 to the real sum and 4 + 6 = 10 to the imaginary one.
            r0 = _mm_add_ps (r0, _mm_sub_ps (_mm_mul_ps (xr0, hr0), _mm_mul_ps (xi0, hi0)));
            r1 = _mm_add_ps (r1, _mm_sub_ps (_mm_mul_ps (xr1, hr1), _mm_mul_ps (xi1, hi1)));
            i0 = _mm_add_ps (i0, _mm_add_ps (_mm_mul_ps (xr0, hi0), _mm_mul_ps (xi0, hr0)));
            i1 = _mm_add_ps (i1, _mm_add_ps (_mm_mul_ps (xr1, hi1), _mm_mul_ps (xi1, hr1)));
        }
        _mm_store_ps (accRe + b, r0);
        _mm_store_ps (accRe + b + 4, r1);
        _mm_store_ps (accIm + b, i0);
        _mm_store_ps (accIm + b + 4, i1);
    }
}

// Writes acc0 + x · h, so a sum can start from another array without first being copied or
// cleared. Each step loads acc0 before it stores, so acc0 may be the very same arrays as the
// result.
void multiplySse2 (float* accRe, float* accIm, const float* x, const float* h, const float* acc0Re,
                   const float* acc0Im, int bins, int stride) noexcept
{
    // Four bins per step, so for 129 bins this writes up to index 131 where the AVX2 version
    // writes up to 135. Padding has to be sized for the latter.
    for (int b = 0; b < bins; b += 4)
    {
        const __m128 xr = _mm_load_ps (x + b), xi = _mm_load_ps (x + stride + b);
        const __m128 hr = _mm_load_ps (h + b), hi = _mm_load_ps (h + stride + b);
        const __m128 r = _mm_add_ps (_mm_load_ps (acc0Re + b), _mm_sub_ps (_mm_mul_ps (xr, hr), _mm_mul_ps (xi, hi)));
        const __m128 i = _mm_add_ps (_mm_load_ps (acc0Im + b), _mm_add_ps (_mm_mul_ps (xr, hi), _mm_mul_ps (xi, hr)));
        _mm_store_ps (accRe + b, r);
        _mm_store_ps (accIm + b, i);
    }
}

// The target attribute enables AVX2 and FMA for this function alone, so the rest of the file still
// runs on CPUs without them. Calling it on such a CPU would hit an illegal instruction, hence the
// choice by pointer below.
__attribute__ ((target ("avx2,fma"))) void accumulateAvx2 (float* accRe, float* accIm, const float* const* x,
                                                           const float* const* h, int count, int bins,
                                                           int stride) noexcept
{
    int b = 0;
    // Sixteen bins per step while they last, then eight.
    for (; b + 16 <= bins; b += 16)
    {
        __m256 r0 = _mm256_load_ps (accRe + b), r1 = _mm256_load_ps (accRe + b + 8);
        __m256 i0 = _mm256_load_ps (accIm + b), i1 = _mm256_load_ps (accIm + b + 8);
        for (int j = 0; j < count; ++j)
        {
            const float* xr = x[j] + b;
            const float* xi = xr + stride;
            const float* hr = h[j] + b;
            const float* hi = hr + stride;
            const __m256 xr0 = _mm256_load_ps (xr), xr1 = _mm256_load_ps (xr + 8);
            const __m256 xi0 = _mm256_load_ps (xi), xi1 = _mm256_load_ps (xi + 8);
            const __m256 hr0 = _mm256_load_ps (hr), hr1 = _mm256_load_ps (hr + 8);
            const __m256 hi0 = _mm256_load_ps (hi), hi1 = _mm256_load_ps (hi + 8);
            // The inner call forms r0 + xr·hr and the outer one subtracts xi·hi, each rounded
            // once. SSE2 rounds every product and takes their difference before adding, so the two
            // paths can differ in the last bits.
            r0 = _mm256_fnmadd_ps (xi0, hi0, _mm256_fmadd_ps (xr0, hr0, r0));
            r1 = _mm256_fnmadd_ps (xi1, hi1, _mm256_fmadd_ps (xr1, hr1, r1));
            i0 = _mm256_fmadd_ps (xi0, hr0, _mm256_fmadd_ps (xr0, hi0, i0));
            i1 = _mm256_fmadd_ps (xi1, hr1, _mm256_fmadd_ps (xr1, hi1, i1));
        }
        _mm256_store_ps (accRe + b, r0);
        _mm256_store_ps (accRe + b + 8, r1);
        _mm256_store_ps (accIm + b, i0);
        _mm256_store_ps (accIm + b + 8, i1);
    }
    // For 129 bins the loop above stops at 128 and one step here covers 128 to 135, of which only
    // the first is a real bin.
    for (; b < bins; b += 8)
    {
        __m256 r = _mm256_load_ps (accRe + b), i = _mm256_load_ps (accIm + b);
        for (int j = 0; j < count; ++j)
        {
            const float* xr = x[j] + b;
            const float* hr = h[j] + b;
            const __m256 vxr = _mm256_load_ps (xr), vxi = _mm256_load_ps (xr + stride);
            const __m256 vhr = _mm256_load_ps (hr), vhi = _mm256_load_ps (hr + stride);
            r = _mm256_fnmadd_ps (vxi, vhi, _mm256_fmadd_ps (vxr, vhr, r));
            i = _mm256_fmadd_ps (vxi, vhr, _mm256_fmadd_ps (vxr, vhi, i));
        }
        _mm256_store_ps (accRe + b, r);
        _mm256_store_ps (accIm + b, i);
    }
}

// r + i·j += x · (h at hr, its imaginary parts a stride on), as accumulateAvx2 does it.
__attribute__ ((target ("avx2,fma"))) inline void macStep (__m256& r, __m256& i, __m256 xr, __m256 xi, const float* hr,
                                                           int stride) noexcept
{
    // Must keep the order of operations used in accumulateAvx2, or a sum made in a pair would no
    // longer match the same sum made alone.
    const __m256 vhr = _mm256_load_ps (hr), vhi = _mm256_load_ps (hr + stride);
    r = _mm256_fnmadd_ps (xi, vhi, _mm256_fmadd_ps (xr, vhr, r));
    i = _mm256_fmadd_ps (xi, vhr, _mm256_fmadd_ps (xr, vhi, i));
}

// The loop is bound by its loads: here each input spectrum is loaded once for both sums.
// Per bin and sum, the same operations in the same order as accumulateAvx2.
__attribute__ ((target ("avx2,fma"))) void accumulatePairAvx2 (const SpectrumSums& acc, const float* const* x,
                                                               const float* const* h, const float* const* g,
                                                               int count, int bins, int stride) noexcept
{
    // Sixteen bins per step (eight sums in registers) while they last, then eight.
    int b = 0;
    // Both loops need the same split into sixteens and eights only for speed: a bin's result
    // doesn't depend on which of them handles it.
    for (; b + 16 <= bins; b += 16)
    {
        __m256 r0 = _mm256_load_ps (acc.aRe + b), r1 = _mm256_load_ps (acc.aRe + b + 8);
        __m256 i0 = _mm256_load_ps (acc.aIm + b), i1 = _mm256_load_ps (acc.aIm + b + 8);
        __m256 s0 = _mm256_load_ps (acc.bRe + b), s1 = _mm256_load_ps (acc.bRe + b + 8);
        __m256 k0 = _mm256_load_ps (acc.bIm + b), k1 = _mm256_load_ps (acc.bIm + b + 8);
        for (int j = 0; j < count; ++j)
        {
            // For sixteen bins of one input spectrum, two single sums would take 16 loads; here it
            // is 4 for x and 4 each for h and g, 12 in all. Eight sums, four x vectors and the two
            // inside macStep fit the 16 AVX registers.
            const float* xr = x[j] + b;
            const __m256 xr0 = _mm256_load_ps (xr), xr1 = _mm256_load_ps (xr + 8);
            const __m256 xi0 = _mm256_load_ps (xr + stride), xi1 = _mm256_load_ps (xr + stride + 8);
            macStep (r0, i0, xr0, xi0, h[j] + b, stride);
            macStep (r1, i1, xr1, xi1, h[j] + b + 8, stride);
            macStep (s0, k0, xr0, xi0, g[j] + b, stride);
            macStep (s1, k1, xr1, xi1, g[j] + b + 8, stride);
        }
        // Both sums are stored only after the whole inner loop, so a and b must be separate
        // arrays; if they shared memory, b would overwrite a.
        _mm256_store_ps (acc.aRe + b, r0);
        _mm256_store_ps (acc.aRe + b + 8, r1);
        _mm256_store_ps (acc.aIm + b, i0);
        _mm256_store_ps (acc.aIm + b + 8, i1);
        _mm256_store_ps (acc.bRe + b, s0);
        _mm256_store_ps (acc.bRe + b + 8, s1);
        _mm256_store_ps (acc.bIm + b, k0);
        _mm256_store_ps (acc.bIm + b + 8, k1);
    }
    for (; b < bins; b += 8)
    {
        __m256 r = _mm256_load_ps (acc.aRe + b), i = _mm256_load_ps (acc.aIm + b);
        __m256 s = _mm256_load_ps (acc.bRe + b), k = _mm256_load_ps (acc.bIm + b);
        for (int j = 0; j < count; ++j)
        {
            const float* xr = x[j] + b;
            const __m256 vxr = _mm256_load_ps (xr), vxi = _mm256_load_ps (xr + stride);
            macStep (r, i, vxr, vxi, h[j] + b, stride);
            macStep (s, k, vxr, vxi, g[j] + b, stride);
        }
        _mm256_store_ps (acc.aRe + b, r);
        _mm256_store_ps (acc.aIm + b, i);
        _mm256_store_ps (acc.bRe + b, s);
        _mm256_store_ps (acc.bIm + b, k);
    }
}

// Without AVX2 the pair is two single sums.
void accumulatePairSse2 (const SpectrumSums& acc, const float* const* x, const float* const* h,
                         const float* const* g, int count, int bins, int stride) noexcept
{
    // The first sum is finished and stored before the second reads x again, so the sums must not
    // overlap the input spectra.
    accumulateSse2 (acc.aRe, acc.aIm, x, h, count, bins, stride);
    accumulateSse2 (acc.bRe, acc.bIm, x, g, count, bins, stride);
}

__attribute__ ((target ("avx2,fma"))) void multiplyAvx2 (float* accRe, float* accIm, const float* x, const float* h,
                                                         const float* acc0Re, const float* acc0Im, int bins,
                                                         int stride) noexcept
{
    // No sixteen-bin loop here: with a single product there is no inner loop over spectra for the
    // sums to stay in registers across.
    for (int b = 0; b < bins; b += 8)
    {
        const __m256 xr = _mm256_load_ps (x + b), xi = _mm256_load_ps (x + stride + b);
        const __m256 hr = _mm256_load_ps (h + b), hi = _mm256_load_ps (h + stride + b);
        const __m256 r = _mm256_fnmadd_ps (xi, hi, _mm256_fmadd_ps (xr, hr, _mm256_load_ps (acc0Re + b)));
        const __m256 i = _mm256_fmadd_ps (xi, hr, _mm256_fmadd_ps (xr, hi, _mm256_load_ps (acc0Im + b)));
        _mm256_store_ps (accRe + b, r);
        _mm256_store_ps (accIm + b, i);
    }
}

// Chosen before main, so the audio thread never runs a guarded initialiser.
const bool useAvx2 = orv::cpuHasAvx2Fma();
// These three must stay below useAvx2: variables in one file are initialised in order of
// definition, and an earlier one would read it as false and choose SSE2. Until this has run the
// pointers are null, so no static initialiser elsewhere may rely on the functions below.
const AccumulateFn accumulateImpl = useAvx2 ? accumulateAvx2 : accumulateSse2;
const AccumulatePairFn accumulatePairImpl = useAvx2 ? accumulatePairAvx2 : accumulatePairSse2;
const MultiplyFn multiplyImpl = useAvx2 ? multiplyAvx2 : multiplySse2;
} // namespace

// Adds the sum of x[j] · h[j] over count spectra to acc. Allocates nothing and takes no lock.
void accumulateSpectra (float* accRe, float* accIm, const float* const* x, const float* const* h, int count,
                        int bins, int stride) noexcept
{
    accumulateImpl (accRe, accIm, x, h, count, bins, stride);
}

// Every x[j] is used twice, with h[j] for sum a and g[j] for sum b, so both sets need count
// entries in the same order as x.
void accumulateSpectraPair (const SpectrumSums& acc, const float* const* x, const float* const* h,
                            const float* const* g, int count, int bins, int stride) noexcept
{
    accumulatePairImpl (acc, x, h, g, count, bins, stride);
}

// Unlike the two above, this overwrites acc: its old content counts only if acc0 points to it.
void multiplySpectra (float* accRe, float* accIm, const float* x, const float* h, const float* acc0Re,
                      const float* acc0Im, int bins, int stride) noexcept
{
    multiplyImpl (accRe, accIm, x, h, acc0Re, acc0Im, bins, stride);
}

bool spectralMacUsesAvx2() noexcept { return useAvx2; }
} // namespace orv
