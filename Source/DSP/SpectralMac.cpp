#include "DSP/SpectralMac.h"
#include "DSP/CpuFeatures.h"

#include <immintrin.h>

#include <algorithm>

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
    for (int b = 0; b < bins; b += 8)
    {
        __m128 r0 = _mm_load_ps (accRe + b), r1 = _mm_load_ps (accRe + b + 4);
        __m128 i0 = _mm_load_ps (accIm + b), i1 = _mm_load_ps (accIm + b + 4);
        for (int j = 0; j < count; ++j)
        {
            const float* xr = x[j] + b;
            const float* xi = xr + stride;
            const float* hr = h[j] + b;
            const float* hi = hr + stride;
            const __m128 xr0 = _mm_load_ps (xr), xr1 = _mm_load_ps (xr + 4);
            const __m128 xi0 = _mm_load_ps (xi), xi1 = _mm_load_ps (xi + 4);
            const __m128 hr0 = _mm_load_ps (hr), hr1 = _mm_load_ps (hr + 4);
            const __m128 hi0 = _mm_load_ps (hi), hi1 = _mm_load_ps (hi + 4);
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

void multiplySse2 (float* accRe, float* accIm, const float* x, const float* h, const float* acc0Re,
                   const float* acc0Im, int bins, int stride) noexcept
{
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

// Without AVX2 the pair is two single sums.
void accumulatePairSse2 (const SpectrumSums& acc, const float* const* x, const float* const* h,
                         const float* const* g, int count, int bins, int stride) noexcept
{
    accumulateSse2 (acc.aRe, acc.aIm, x, h, count, bins, stride);
    accumulateSse2 (acc.bRe, acc.bIm, x, g, count, bins, stride);
}

__attribute__ ((target ("avx2,fma"))) void multiplyAvx2 (float* accRe, float* accIm, const float* x, const float* h,
                                                         const float* acc0Re, const float* acc0Im, int bins,
                                                         int stride) noexcept
{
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

// Everything up to the matching pop is compiled for AVX2 with FMA.
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2,fma")
#endif
namespace avx2
{
struct Ops
{
    using V = __m256;
    static constexpr int width = 8;
    static V load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, V v) noexcept { _mm256_store_ps (p, v); }
    static V fmadd (V a, V b, V c) noexcept { return _mm256_fmadd_ps (a, b, c); }
    static V fnmadd (V a, V b, V c) noexcept { return _mm256_fnmadd_ps (a, b, c); }
};
#include "DSP/SpectralMacLanes.inc"
} // namespace avx2

void accumulateAvx2 (float* accRe, float* accIm, const float* const* x, const float* const* h, int count, int bins,
                     int stride) noexcept
{
    avx2::accumulateRange (accRe, accIm, x, h, count, 0, bins, stride);
}

void accumulatePairAvx2 (const SpectrumSums& acc, const float* const* x, const float* const* h,
                         const float* const* g, int count, int bins, int stride) noexcept
{
    avx2::accumulatePairRange (acc, x, h, g, count, 0, bins, stride);
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The same loops sixteen bins wide, for processors with 512-bit lanes.
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx512f,avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx512f,avx2,fma")
#endif
namespace avx512
{
// The bins past the last sixteen, eight-wide, compiled in this region so that they inline.
namespace half
{
using Ops = avx2::Ops;
#include "DSP/SpectralMacLanes.inc"
} // namespace half

struct Ops
{
    using V = __m512;
    static constexpr int width = 16;
    // The spectra are only 32-byte aligned.
    static V load (const float* p) noexcept { return _mm512_loadu_ps (p); }
    static void store (float* p, V v) noexcept { _mm512_storeu_ps (p, v); }
    static V fmadd (V a, V b, V c) noexcept { return _mm512_fmadd_ps (a, b, c); }
    static V fnmadd (V a, V b, V c) noexcept { return _mm512_fnmadd_ps (a, b, c); }
};
#include "DSP/SpectralMacLanes.inc"
} // namespace avx512

void accumulateAvx512 (float* accRe, float* accIm, const float* const* x, const float* const* h, int count,
                       int bins, int stride) noexcept
{
    const int wide = bins - bins % 16;
    avx512::accumulateRange (accRe, accIm, x, h, count, 0, wide, stride);
    avx512::half::accumulateRange (accRe, accIm, x, h, count, wide, bins, stride);
}

void accumulatePairAvx512 (const SpectrumSums& acc, const float* const* x, const float* const* h,
                           const float* const* g, int count, int bins, int stride) noexcept
{
    const int wide = bins - bins % 16;
    avx512::accumulatePairRange (acc, x, h, g, count, 0, wide, stride);
    avx512::half::accumulatePairRange (acc, x, h, g, count, wide, bins, stride);
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

struct Forms
{
    AccumulateFn accumulate;
    AccumulatePairFn accumulatePair;
    MultiplyFn multiply;
    int lanes;
};

constexpr Forms sse2Forms { accumulateSse2, accumulatePairSse2, multiplySse2, 4 };
constexpr Forms avx2Forms { accumulateAvx2, accumulatePairAvx2, multiplyAvx2, 8 };
constexpr Forms avx512Forms { accumulateAvx512, accumulatePairAvx512, multiplyAvx2, 16 };

// Chosen before main, so the audio thread never runs a guarded initialiser.
const int widestLanes = orv::cpuHasAvx512Fma() ? 16 : orv::cpuHasAvx2Fma() ? 8 : 4;

Forms formsFor (int lanes) noexcept
{
    lanes = std::min (lanes, widestLanes);
    return lanes >= 16 ? avx512Forms : lanes >= 8 ? avx2Forms : sse2Forms;
}

Forms forms = formsFor (widestLanes);
} // namespace

void accumulateSpectra (float* accRe, float* accIm, const float* const* x, const float* const* h, int count,
                        int bins, int stride) noexcept
{
    forms.accumulate (accRe, accIm, x, h, count, bins, stride);
}

void accumulateSpectraPair (const SpectrumSums& acc, const float* const* x, const float* const* h,
                            const float* const* g, int count, int bins, int stride) noexcept
{
    forms.accumulatePair (acc, x, h, g, count, bins, stride);
}

void multiplySpectra (float* accRe, float* accIm, const float* x, const float* h, const float* acc0Re,
                      const float* acc0Im, int bins, int stride) noexcept
{
    forms.multiply (accRe, accIm, x, h, acc0Re, acc0Im, bins, stride);
}

int spectralMacLanes() noexcept { return forms.lanes; }

int limitSpectralMacLanes (int lanes) noexcept
{
    forms = formsFor (lanes);
    return forms.lanes;
}
} // namespace orv
