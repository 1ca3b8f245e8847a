#include "DSP/FastMathExactBlock.h"
#include "DSP/CpuFeatures.h"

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
#include "DSP/FastMathSse2Ops.inc"
struct Lanes : Sse2Ops
{
    static V madd (V a, V b, V c) { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    static V min (V a, V b) { return _mm_min_ps (b, a); }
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
#include "DSP/FastMathAvx2Ops.inc"
struct Lanes : Avx2Ops
{
    static V madd (V a, V b, V c) { return _mm256_add_ps (_mm256_mul_ps (a, b), c); }
    static V min (V a, V b) { return _mm256_min_ps (b, a); }
};
#include "DSP/FastMathLanes.inc"
} // namespace exactAvx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Chosen before main, so the audio thread never runs a guarded initialiser.
const BlockFn tanhImpl = orv::cpuHasAvx2()
                             ? +[] (const float* in, float* out, int n) noexcept { exactAvx2::run<exactAvx2::tanhLanes> (in, out, n); }
                             : +[] (const float* in, float* out, int n) noexcept { exactSse2::run<exactSse2::tanhLanes> (in, out, n); };
} // namespace

void fastTanhBlock (const float* in, float* out, int n) noexcept { tanhImpl (in, out, n); }
void fastTanhBlockBaseline (const float* in, float* out, int n) noexcept { exactSse2::run<exactSse2::tanhLanes> (in, out, n); }
} // namespace orv
