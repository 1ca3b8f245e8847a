#include "DSP/FastMathExactBlock.h"

#include <immintrin.h>

namespace orv
{
namespace
{
using BlockFn = void (*) (const float*, float*, int) noexcept;

// Lanes whose every operation is the scalar one's: a multiply-add rounds twice, and min keeps
// std::min (a, b)'s answer (b < a ? b : a) when a is NaN.
namespace exactSse2
{
struct Lanes
{
    using V = __m128;
    static constexpr int width = 4;
    static V set (float v) { return _mm_set1_ps (v); }
    static V load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, V v) { _mm_storeu_ps (p, v); }
    static V add (V a, V b) { return _mm_add_ps (a, b); }
    static V sub (V a, V b) { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) { return _mm_mul_ps (a, b); }
    static V div (V a, V b) { return _mm_div_ps (a, b); }
    static V madd (V a, V b, V c) { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    static V min (V a, V b) { return _mm_min_ps (b, a); }
    static V andV (V a, V b) { return _mm_and_ps (a, b); }
    static V orV (V a, V b) { return _mm_or_ps (a, b); }
    static V andNot (V a, V b) { return _mm_andnot_ps (a, b); }
    static V lessEqual (V a, V b) { return _mm_cmple_ps (a, b); }
    static V select (V mask, V a, V b) { return orV (andV (mask, a), andNot (mask, b)); }
    static V pow2 (V n)
    {
        const __m128i e = _mm_add_epi32 (_mm_cvtps_epi32 (n), _mm_set1_epi32 (127));
        return _mm_castsi128_ps (_mm_slli_epi32 (e, 23));
    }
    static V xorV (V a, V b) { return _mm_xor_ps (a, b); }
    static V bitMask (V n, int bit)
    {
        const __m128i b = _mm_set1_epi32 (bit);
        return _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (_mm_cvtps_epi32 (n), b), b));
    }
};
#include "DSP/FastMathLanes.inc"
} // namespace exactSse2

// AVX2 without FMA, so that the compiler cannot fuse a multiply and an add either.
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2")
#endif
namespace exactAvx2
{
struct Lanes
{
    using V = __m256;
    static constexpr int width = 8;
    static V set (float v) { return _mm256_set1_ps (v); }
    static V load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) { _mm256_storeu_ps (p, v); }
    static V add (V a, V b) { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) { return _mm256_mul_ps (a, b); }
    static V div (V a, V b) { return _mm256_div_ps (a, b); }
    static V madd (V a, V b, V c) { return _mm256_add_ps (_mm256_mul_ps (a, b), c); }
    static V min (V a, V b) { return _mm256_min_ps (b, a); }
    static V andV (V a, V b) { return _mm256_and_ps (a, b); }
    static V orV (V a, V b) { return _mm256_or_ps (a, b); }
    static V andNot (V a, V b) { return _mm256_andnot_ps (a, b); }
    static V lessEqual (V a, V b) { return _mm256_cmp_ps (a, b, _CMP_LE_OQ); }
    static V select (V mask, V a, V b) { return _mm256_blendv_ps (b, a, mask); }
    static V pow2 (V n)
    {
        const __m256i e = _mm256_add_epi32 (_mm256_cvtps_epi32 (n), _mm256_set1_epi32 (127));
        return _mm256_castsi256_ps (_mm256_slli_epi32 (e, 23));
    }
    static V xorV (V a, V b) { return _mm256_xor_ps (a, b); }
    static V bitMask (V n, int bit)
    {
        const __m256i b = _mm256_set1_epi32 (bit);
        return _mm256_castsi256_ps (_mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_cvtps_epi32 (n), b), b));
    }
};
#include "DSP/FastMathLanes.inc"
} // namespace exactAvx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool cpuHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// Chosen before main, so the audio thread never runs a guarded initialiser.
const BlockFn tanhImpl = cpuHasAvx2()
                             ? +[] (const float* in, float* out, int n) noexcept { exactAvx2::run<exactAvx2::tanhLanes> (in, out, n); }
                             : +[] (const float* in, float* out, int n) noexcept { exactSse2::run<exactSse2::tanhLanes> (in, out, n); };
} // namespace

void fastTanhBlock (const float* in, float* out, int n) noexcept { tanhImpl (in, out, n); }
void fastTanhBlockBaseline (const float* in, float* out, int n) noexcept { exactSse2::run<exactSse2::tanhLanes> (in, out, n); }
} // namespace orv
