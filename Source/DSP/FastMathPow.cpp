/*
 * Raises blocks of floats to powers by working in double-precision lanes. Each namespace defines a
 * D with the same operations, over two doubles in SSE2 or four in AVX2, and then includes the same
 * lane code, which binds to that D. The public functions pick a namespace by the start-up flag,
 * while the baseline ones go straight to SSE2. An operation changed in one D needs the matching
 * change in the other.
 */
#include "DSP/FastMathPow.h"
#include "DSP/CpuFeatures.h"

#include <immintrin.h>

#include <initializer_list>
#include <limits>

namespace orv
{
namespace
{
namespace sse2
{
// Two doubles, fed from and back to two floats.
struct D
{
    using V = __m128d;
    static constexpr int floats = 2;
    // Loads exactly 8 bytes, the two floats, with no alignment needed.
    static V loadFloats (const float* p) { return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd ((const double*) p))); }
    static void storeFloats (float* p, V v) { _mm_store_sd ((double*) p, _mm_castps_pd (_mm_cvtpd_ps (v))); }
    static V set (double v) { return _mm_set1_pd (v); }
    static V add (V a, V b) { return _mm_add_pd (a, b); }
    static V sub (V a, V b) { return _mm_sub_pd (a, b); }
    static V mul (V a, V b) { return _mm_mul_pd (a, b); }
    static V div (V a, V b) { return _mm_div_pd (a, b); }
    // Rounds after the multiply and again after the add, where the AVX2 form rounds once, so the
    // two paths can differ in the last bits.
    static V madd (V a, V b, V c) { return _mm_add_pd (_mm_mul_pd (a, b), c); }
    // minpd and maxpd answer their second operand when either is NaN, so the order of the
    // arguments decides whether a NaN survives.
    static V min (V a, V b) { return _mm_min_pd (a, b); }
    static V max (V a, V b) { return _mm_max_pd (a, b); }
    static V greater (V a, V b) { return _mm_cmpgt_pd (a, b); }
    static V equal (V a, V b) { return _mm_cmpeq_pd (a, b); }
    // "Not greater or equal" is true for a < b and also when either side is NaN, so one mask
    // covers both.
    static V lessOrUnordered (V a, V b) { return _mm_cmpnge_pd (a, b); }
    static V andV (V a, V b) { return _mm_and_pd (a, b); }
    static V select (V mask, V a, V b) { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }
    static V exponentField (V x) // the biased exponent of a positive x, as a double
    {
        // SSE2 has no conversion from 64-bit integers to double. Placing the field in the low
        // mantissa bits of 2^52, where one unit is worth 1, makes the double 2^52 + field, and the
        // subtraction leaves the field. For x = 12 that is 1026, still biased by 1023. A set sign
        // bit would be shifted in as well, hence the positive x.
        const __m128i field = _mm_srli_epi64 (_mm_castpd_si128 (x), 52);
        const __m128i asDouble = _mm_or_si128 (field, _mm_set1_epi64x (0x4330000000000000LL));
        return _mm_sub_pd (_mm_castsi128_pd (asDouble), _mm_set1_pd (4503599627370496.0));
    }
    static V withUnitExponent (V x) // the mantissa, in [1, 2)
    {
        // Keeps the 52 fraction bits and sets the exponent to that of 1. For x = 12 this gives
        // 1.5, and 1.5 x 2^(1026 - 1023) is 12 again.
        const __m128i bits = _mm_and_si128 (_mm_castpd_si128 (x), _mm_set1_epi64x (0x000fffffffffffffLL));
        return _mm_castsi128_pd (_mm_or_si128 (bits, _mm_set1_epi64x (0x3ff0000000000000LL)));
    }
    static V twoToTheInteger (V k) // 2^n, k = n + 1.5 x 2^52
    {
        // Between 2^52 and 2^53 doubles are whole numbers, so the low bits of k hold n in two's
        // complement. Adding the bias and shifting by 52 pushes out the rest of k and leaves n +
        // 1023 as the exponent: n = 3 gives 1026, which is 8.0. This holds for n from -1022 to
        // 1023.
        const __m128i e = _mm_add_epi64 (_mm_castpd_si128 (k), _mm_set1_epi64x (1023));
        return _mm_castsi128_pd (_mm_slli_epi64 (e, 52));
    }
};
#include "DSP/FastMathPowLanes.inc"
} // namespace sse2

#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2,fma")
#endif
namespace avx2
{
// Four doubles, fed from and back to four floats.
struct D
{
    using V = __m256d;
    static constexpr int floats = 4;
    static V loadFloats (const float* p) { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }
    static void storeFloats (float* p, V v) { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }
    static V set (double v) { return _mm256_set1_pd (v); }
    static V add (V a, V b) { return _mm256_add_pd (a, b); }
    static V sub (V a, V b) { return _mm256_sub_pd (a, b); }
    static V mul (V a, V b) { return _mm256_mul_pd (a, b); }
    static V div (V a, V b) { return _mm256_div_pd (a, b); }
    static V madd (V a, V b, V c) { return _mm256_fmadd_pd (a, b, c); }
    static V min (V a, V b) { return _mm256_min_pd (a, b); }
    static V max (V a, V b) { return _mm256_max_pd (a, b); }
    static V greater (V a, V b) { return _mm256_cmp_pd (a, b, _CMP_GT_OQ); }
    static V equal (V a, V b) { return _mm256_cmp_pd (a, b, _CMP_EQ_OQ); }
    static V lessOrUnordered (V a, V b) { return _mm256_cmp_pd (a, b, _CMP_NGE_UQ); }
    static V andV (V a, V b) { return _mm256_and_pd (a, b); }
    // blendv takes its second operand where the mask is set, so b goes first. It looks only at
    // each lane's sign bit, which agrees with the SSE2 form as long as masks are all ones or all
    // zeros.
    static V select (V mask, V a, V b) { return _mm256_blendv_pd (b, a, mask); }
    static V exponentField (V x)
    {
        // The 256-bit integer shift is an AVX2 instruction; plain AVX lacks it.
        const __m256i field = _mm256_srli_epi64 (_mm256_castpd_si256 (x), 52);
        const __m256i asDouble = _mm256_or_si256 (field, _mm256_set1_epi64x (0x4330000000000000LL));
        return _mm256_sub_pd (_mm256_castsi256_pd (asDouble), _mm256_set1_pd (4503599627370496.0));
    }
    static V withUnitExponent (V x)
    {
        const __m256i bits = _mm256_and_si256 (_mm256_castpd_si256 (x), _mm256_set1_epi64x (0x000fffffffffffffLL));
        return _mm256_castsi256_pd (_mm256_or_si256 (bits, _mm256_set1_epi64x (0x3ff0000000000000LL)));
    }
    static V twoToTheInteger (V k)
    {
        const __m256i e = _mm256_add_epi64 (_mm256_castpd_si256 (k), _mm256_set1_epi64x (1023));
        return _mm256_castsi256_pd (_mm256_slli_epi64 (e, 52));
    }
};
#include "DSP/FastMathPowLanes.inc"
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Chosen before main, so the audio thread never runs a guarded initialiser.
const bool useAvx2 = orv::cpuHasAvx2Fma();
} // namespace

void powBlock (const float* x, float y, float* out, int n) noexcept
{
    // The flag also requires FMA, since the wide madd is a fused instruction; a processor with
    // AVX2 alone takes the SSE2 lanes.
    if (useAvx2)
        avx2::powBlockLanes (x, y, out, n);
    else
        sse2::powBlockLanes (x, y, out, n);
}

void powOfBlock (float base, const float* y, float* out, int n) noexcept
{
    if (useAvx2)
        avx2::powOfBlockLanes (base, y, out, n);
    else
        sse2::powOfBlockLanes (base, y, out, n);
}

void powBlockBaseline (const float* x, float y, float* out, int n) noexcept { sse2::powBlockLanes (x, y, out, n); }
void powOfBlockBaseline (float base, const float* y, float* out, int n) noexcept { sse2::powOfBlockLanes (base, y, out, n); }
} // namespace orv
