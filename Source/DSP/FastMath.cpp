#include "DSP/FastMath.h"
#include "DSP/CpuFeatures.h"

#include <immintrin.h>

namespace orv
{
namespace
{
using BlockFn = void (*) (const float*, float*, int) noexcept;

// min keeps a NaN in its first operand (minps answers its second), so tanh (NaN) is NaN
// and a NaN is left for the sample guards to silence, not turned into full scale.
namespace sse2
{
#include "DSP/FastMathSse2Ops.inc"
struct Lanes : Sse2Ops
{
    static V madd (V a, V b, V c) { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    static V min (V a, V b) { return _mm_min_ps (b, a); }
};
#include "DSP/FastMathLanes.inc"
} // namespace sse2

// Everything up to the matching pop is compiled for AVX2 with FMA.
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2,fma")
#endif
namespace avx2
{
#include "DSP/FastMathAvx2Ops.inc"
struct Lanes : Avx2Ops
{
    static V madd (V a, V b, V c) { return _mm256_fmadd_ps (a, b, c); }
    static V min (V a, V b) { return _mm256_min_ps (b, a); }
};
#include "DSP/FastMathLanes.inc"
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Chosen before main, so the audio thread never runs a guarded initialiser.
const bool useAvx2 = orv::cpuHasAvx2Fma();
const BlockFn tanhImpl = useAvx2 ? +[] (const float* in, float* out, int n) noexcept { avx2::run<avx2::tanhLanes> (in, out, n); }
                                 : +[] (const float* in, float* out, int n) noexcept { sse2::run<sse2::tanhLanes> (in, out, n); };
const BlockFn sinImpl = useAvx2 ? +[] (const float* in, float* out, int n) noexcept { avx2::run<avx2::sinLanes> (in, out, n); }
                                : +[] (const float* in, float* out, int n) noexcept { sse2::run<sse2::sinLanes> (in, out, n); };
} // namespace

void tanhBlock (const float* in, float* out, int n) noexcept { tanhImpl (in, out, n); }
void tanhBlockBaseline (const float* in, float* out, int n) noexcept { sse2::run<sse2::tanhLanes> (in, out, n); }
void sinBlock (const float* in, float* out, int n) noexcept { sinImpl (in, out, n); }
void sinBlockBaseline (const float* in, float* out, int n) noexcept { sse2::run<sse2::sinLanes> (in, out, n); }
} // namespace orv
