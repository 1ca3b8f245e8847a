// The reverb core's sub-block line reads and allpass arithmetic in eight AVX2 lanes, chosen
// at run time where the CPU has AVX2. Per element the same float operations in the same
// order as the SSE2 forms in FdnLineBlocks.h (no FMA: the target adds AVX2 only), so the
// same bits; what is left of a sub-block after the last eight goes to those forms.
#include "DSP/FdnLineBlocks.h"
#include "DSP/CpuFeatures.h"

#include <immintrin.h>

// Everything below is compiled for AVX2; all headers are included above, so no inline
// function shared with other files is compiled here.
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target ("avx2")
#endif

namespace orv::fdn::avx2
{
namespace
{
using V = __m256;
using I = __m256i;

inline V set (float v) noexcept { return _mm256_set1_ps (v); }
inline V select (V mask, V a, V b) noexcept { return _mm256_blendv_ps (b, a, mask); }
inline I select (I mask, I a, I b) noexcept { return _mm256_blendv_epi8 (b, a, mask); }
inline V less (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
inline V finite (V x) noexcept { return _mm256_cmp_ps (_mm256_sub_ps (x, x), _mm256_setzero_ps(), _CMP_EQ_OQ); }
// x < lo ? lo : (hi < x ? hi : x), as orv::math::clampf, for lo <= hi (see lanes::clamp).
inline V clamp (V x, V lo, V hi) noexcept { return _mm256_min_ps (hi, _mm256_max_ps (lo, x)); }
inline V clamp8 (V x) noexcept { return _mm256_and_ps (finite (x), clamp (x, set (-8.0f), set (8.0f))); }

// lanes::readFour in eight lanes.
template <bool Clamp8, bool Held>
void readEight (const float* buf, int length, int firstWrite, const float* delays, float held, float* out, int i) noexcept
{
    const V one = set (1.0f), zero = _mm256_setzero_ps();
    const I lengthI = _mm256_set1_epi32 (length), lastI = _mm256_set1_epi32 (length - 1);
    const I steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const V d = Held ? set (held) : clamp (_mm256_loadu_ps (delays + i), one, set ((float) (length - 3)));
    I w = _mm256_add_epi32 (_mm256_set1_epi32 (firstWrite + i), steps);
    w = _mm256_sub_epi32 (w, _mm256_andnot_si256 (_mm256_cmpgt_epi32 (lengthI, w), lengthI));
    V pos = _mm256_sub_ps (_mm256_cvtepi32_ps (w), d);
    pos = select (less (pos, zero), _mm256_add_ps (pos, set ((float) length)), pos);
    I k = _mm256_cvttps_epi32 (pos); // a non-finite position gives INT_MIN, held to 0
    if constexpr (! Held)
        k = select (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), k), _mm256_setzero_si256(), k);
    k = select (_mm256_cmpgt_epi32 (k, lastI), lastI, k);
    V frac = _mm256_sub_ps (pos, _mm256_cvtepi32_ps (k));
    if constexpr (! Held)
        frac = clamp (frac, zero, one);
    const int k0 = _mm256_extract_epi32 (k, 0);
    const I run = _mm256_add_epi32 (_mm256_set1_epi32 (k0), steps);
    V a, b;
    if (k0 + 9 <= length && _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (k, run)) == -1)
    {
        a = _mm256_loadu_ps (buf + k0);
        b = _mm256_loadu_ps (buf + k0 + 1);
    }
    else
    {
        I j = _mm256_add_epi32 (k, _mm256_set1_epi32 (1));
        j = _mm256_andnot_si256 (_mm256_cmpgt_epi32 (j, lastI), j);
        a = _mm256_i32gather_ps (buf, k, 4);
        b = _mm256_i32gather_ps (buf, j, 4);
    }
    V y = _mm256_add_ps (a, _mm256_mul_ps (frac, _mm256_sub_ps (b, a)));
    if constexpr (! Held)
        y = select (finite (pos), y, set (buf[0]));
    if constexpr (Clamp8)
        y = clamp8 (y);
    _mm256_storeu_ps (out + i, y);
}
} // namespace

template <bool Clamp8>
int readFractionalEights (const FdnDelayLine& line, int firstWrite, const float* delays, float* out, int n) noexcept
{
    const float* buf = line.buffer.data();
    const int length = line.length;
    int i = 0;
    for (; i + 8 <= n; i += 8)
        readEight<Clamp8, false> (buf, length, firstWrite, delays, 0.0f, out, i);
    return i;
}

template <bool Clamp8>
int readHeldEights (const FdnDelayLine& line, int firstWrite, float held, float* out, int n) noexcept
{
    const float* buf = line.buffer.data();
    const int length = line.length;
    int i = 0;
    for (; i + 8 <= n; i += 8)
        readEight<Clamp8, true> (buf, length, firstWrite, nullptr, held, out, i);
    return i;
}

template int readFractionalEights<true> (const FdnDelayLine&, int, const float*, float*, int) noexcept;
template int readFractionalEights<false> (const FdnDelayLine&, int, const float*, float*, int) noexcept;
template int readHeldEights<true> (const FdnDelayLine&, int, float, float*, int) noexcept;
template int readHeldEights<false> (const FdnDelayLine&, int, float, float*, int) noexcept;

template <bool Clamp8>
int readStepEights (const float* from, float fraction, float* out, int n) noexcept
{
    const V f = set (fraction);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const V a = _mm256_loadu_ps (from + i);
        const V y = _mm256_add_ps (a, _mm256_mul_ps (f, _mm256_sub_ps (_mm256_loadu_ps (from + i + 1), a)));
        _mm256_storeu_ps (out + i, Clamp8 ? clamp8 (y) : y);
    }
    return i;
}

template int readStepEights<true> (const float*, float, float*, int) noexcept;
template int readStepEights<false> (const float*, float, float*, int) noexcept;

int allpassEights (const float* read, const float* g, float* x, float* written, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const V gi = _mm256_loadu_ps (g + i);
        const V xc = clamp8 (_mm256_loadu_ps (x + i));
        const V y = clamp8 (_mm256_sub_ps (_mm256_loadu_ps (read + i), _mm256_mul_ps (gi, xc)));
        _mm256_storeu_ps (written + i, clamp8 (_mm256_add_ps (_mm256_mul_ps (gi, y), xc)));
        _mm256_storeu_ps (x + i, y);
    }
    return i;
}

int diffuserEights (const float* read, float g, float* x, float* written, int n) noexcept
{
    const V gv = set (g);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const V in = _mm256_loadu_ps (x + i);
        const V y = _mm256_sub_ps (_mm256_loadu_ps (read + i), _mm256_mul_ps (gv, in));
        _mm256_storeu_ps (written + i, clamp8 (_mm256_add_ps (_mm256_mul_ps (gv, y), in)));
        _mm256_storeu_ps (x + i, y);
    }
    return i;
}
} // namespace orv::fdn::avx2

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

namespace orv::fdn::avx2
{
bool enabled = orv::cpuHasAvx2();
} // namespace orv::fdn::avx2
