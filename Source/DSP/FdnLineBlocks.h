// The reverb core's line primitives: the per-sample read, write and allpass of an
// FdnDelayLine, and their sub-block forms. A sub-block form does, per sample, the same float
// operations in the same order as the per-sample one (four samples at a time in SSE2 lanes,
// which round like scalar floats), so it gives the same bits; it only changes when a line is
// read relative to its own writes, which is why each one states when it may be used.
#pragma once

#include "DSP/FdnReverbCore.h"
#include "DSP/MathUtilities.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orv::fdn
{
// The longest sub-block the block forms take.
constexpr int maxBlock = 32;

inline float clamp8f (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    return orv::math::clampf (x, -8.0f, 8.0f);
}

// x > 1 ? x : 1, which is fmaxf (x, 1) (a NaN gives 1) without the library call.
inline float atLeastOne (float x) noexcept { return x > 1.0f ? x : 1.0f; }

// A read at the given delay with the line's write index at writeIndex (0..length - 1).
inline float readFractionalAt (const FdnDelayLine& line, int writeIndex, float delay) noexcept
{
    using orv::math::clampf;
    if (line.length < 2)
        return line.buffer.empty() ? 0.0f : line.buffer[0];
    const float d = clampf (delay, 1.0f, (float) (line.length - 3));
    float pos = (float) writeIndex - d;
    if (pos < 0.0f)
        pos += (float) line.length;
    if (! std::isfinite (pos))
        return line.buffer[0];
    int i = (int) pos;
    i = i < 0 ? 0 : (i > line.length - 1 ? line.length - 1 : i);
    const float frac = clampf (pos - (float) i, 0.0f, 1.0f);
    int j = i + 1;
    if (j >= line.length)
        j = 0;
    const float a = line.buffer[(size_t) i];
    return a + frac * (line.buffer[(size_t) j] - a);
}

// The write index `ahead` writes further on (0 <= ahead < length).
inline int writeIndexAhead (const FdnDelayLine& line, int ahead) noexcept
{
    const int w = line.writeIndex + ahead;
    return w >= line.length ? w - line.length : w;
}

inline float readFractional (const FdnDelayLine& line, float delay, int ahead = 0) noexcept
{
    return readFractionalAt (line, writeIndexAhead (line, ahead), delay);
}

inline void writeLine (FdnDelayLine& line, float value) noexcept
{
    line.buffer[(size_t) line.writeIndex] = clamp8f (value);
    if (++line.writeIndex >= line.length)
        line.writeIndex = 0;
}

// Allpass with coefficient g (already held to +-0.999) read at the given delay.
inline float allpassWith (FdnDelayLine& line, float x, float g, float delay) noexcept
{
    const float xc = clamp8f (x);
    const float d = clamp8f (readFractional (line, delay));
    const float y = clamp8f (d - g * xc);
    writeLine (line, g * y + xc);
    return y;
}

// Eight-lane forms, compiled for AVX2 and used where the CPU has it (enabled; tests switch it
// off to reach the four-lane forms): each does the first multiple of eight of n samples and
// returns how many it did.
namespace avx2
{
extern bool enabled;
template <bool Clamp8>
int readFractionalEights (const FdnDelayLine& line, int firstWrite, const float* delays, float* out, int n) noexcept;
// The same at one delay held over the sub-block, already clamped and finite (see delayHeld).
template <bool Clamp8>
int readHeldEights (const FdnDelayLine& line, int firstWrite, float held, float* out, int n) noexcept;
// readSteps (below) in eight lanes.
template <bool Clamp8>
int readStepEights (const float* from, float fraction, float* out, int n) noexcept;
int allpassEights (const float* read, const float* g, float* x, float* written, int n) noexcept;
// A diffuser stage's arithmetic: y = read - g x into x, clamp8f (g y + x) into written.
int diffuserEights (const float* read, float g, float* x, float* written, int n) noexcept;
} // namespace avx2

namespace lanes
{
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}
inline __m128i select (__m128i mask, __m128i a, __m128i b) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
}
// x < lo ? lo : (hi < x ? hi : x), as orv::math::clampf, for lo <= hi. maxps (a, b) is
// a > b ? a : b and minps (a, b) is a < b ? a : b, so a NaN passes and each of +-0 stays.
inline __m128 clamp (__m128 x, __m128 lo, __m128 hi) noexcept
{
    return _mm_min_ps (hi, _mm_max_ps (lo, x));
}
inline __m128 clamp8 (__m128 x) noexcept
{
    const __m128 finite = _mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps());
    return _mm_and_ps (finite, clamp (x, _mm_set1_ps (-8.0f), _mm_set1_ps (8.0f)));
}
// x > 1 ? x : 1, as atLeastOne.
inline __m128 atLeastOne (__m128 x) noexcept
{
    return _mm_max_ps (x, _mm_set1_ps (1.0f));
}
} // namespace lanes

// A read's delay is held still over a sub-block when every delays[i] equals the first (a
// NaN never does). Its clamp is then made once, and as the held delay lies within the line,
// every position is finite, no index falls below 0 and every fraction lies in 0..1: the
// guards for those may go, with the same bits.
inline bool delayHeld (const float* delays, int n) noexcept
{
    const __m128 first = _mm_set1_ps (delays[0]);
    __m128 same = _mm_cmpeq_ps (first, first);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        same = _mm_and_ps (same, _mm_cmpeq_ps (_mm_loadu_ps (delays + i), first));
    bool rest = true;
    for (; i < n; ++i)
        rest = rest && delays[i] == delays[0];
    return rest && _mm_movemask_ps (same) == 0xF;
}

// The sign and exponent bits of x: floats that share them lie in one binade.
inline uint32_t binadeOf (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits >> 23;
}

// A run of reads at a held delay that step by one sample: the first read's index and the
// fraction every read of the run shares.
struct HeldSteps
{
    int index = 0;
    float fraction = 0.0f;
};

// Reads at a held delay with the write index stepping by one from w over count samples (no
// wrap between, a line of at most 2^23 samples) step by one sample with one fraction when
// their positions, after the wrap-around add, lie in one binade and no read reaches the
// line's last sample. A position below 0 before the add is exact (the write index is less
// than the delay), and below 2^23 float rounding within one binade is the same at every
// whole-sample offset: so each position is the first plus its offset, exactly. A run whose
// positions cross 0 before the add reaches the line's end, so it is never taken.
inline bool heldSteps (int length, int w, int count, float held, HeldSteps& steps) noexcept
{
    const float p0 = (float) w - held, p1 = (float) (w + count - 1) - held;
    const float q0 = p0 < 0.0f ? p0 + (float) length : p0;
    const float q1 = p1 < 0.0f ? p1 + (float) length : p1;
    if (binadeOf (q0) != binadeOf (q1))
        return false;
    steps.index = (int) q0;
    steps.fraction = q0 - (float) steps.index;
    return steps.index + count + 1 <= length;
}

// out[i] = from[i] + fraction (from[i + 1] - from[i]) for i < n, clamp8f'd when Clamp8: the
// reads of a run that steps by one sample.
template <bool Clamp8>
inline void readSteps (const float* from, float fraction, float* out, int n) noexcept
{
    int i = avx2::enabled ? avx2::readStepEights<Clamp8> (from, fraction, out, n) : 0;
    const __m128 f = _mm_set1_ps (fraction);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps (from + i);
        const __m128 y = _mm_add_ps (a, _mm_mul_ps (f, _mm_sub_ps (_mm_loadu_ps (from + i + 1), a)));
        _mm_storeu_ps (out + i, Clamp8 ? lanes::clamp8 (y) : y);
    }
    for (; i < n; ++i)
    {
        const float y = from[i] + fraction * (from[i + 1] - from[i]);
        out[i] = Clamp8 ? clamp8f (y) : y;
    }
}

// readFractionalBlock at the held delay when the sub-block's reads, before and after the
// write index wraps, each step by one sample (see heldSteps); false, reading nothing, if not.
template <bool Clamp8>
inline bool readHeldInSteps (const FdnDelayLine& line, int firstWrite, float held, float* out, int n) noexcept
{
    const int length = line.length;
    const int toEnd = std::min (n, length - firstWrite);
    HeldSteps before, after;
    if (length > (1 << 23) || ! heldSteps (length, firstWrite, toEnd, held, before)
        || (toEnd < n && ! heldSteps (length, 0, n - toEnd, held, after)))
        return false;
    const float* buf = line.buffer.data();
    readSteps<Clamp8> (buf + before.index, before.fraction, out, toEnd);
    if (toEnd < n)
        readSteps<Clamp8> (buf + after.index, after.fraction, out + toEnd, n - toEnd);
    return true;
}

namespace lanes
{
// readFractionalAt in four lanes from out[i]: at delays[i], or (Held) at the one delay
// `held`, already clamped and finite.
template <bool Clamp8, bool Held>
inline void readFour (const float* buf, int length, int firstWrite, const float* delays, float held, float* out, int i) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
    const __m128i lengthI = _mm_set1_epi32 (length), lastI = _mm_set1_epi32 (length - 1);
    const __m128 d = Held ? _mm_set1_ps (held) : clamp (_mm_loadu_ps (delays + i), one, _mm_set1_ps ((float) (length - 3)));
    __m128i w = _mm_add_epi32 (_mm_set1_epi32 (firstWrite + i), _mm_setr_epi32 (0, 1, 2, 3));
    w = _mm_sub_epi32 (w, _mm_andnot_si128 (_mm_cmplt_epi32 (w, lengthI), lengthI));
    __m128 pos = _mm_sub_ps (_mm_cvtepi32_ps (w), d);
    pos = select (_mm_cmplt_ps (pos, zero), _mm_add_ps (pos, _mm_set1_ps ((float) length)), pos);
    __m128i k = _mm_cvttps_epi32 (pos); // a non-finite position gives INT_MIN, held to 0
    if constexpr (! Held)
        k = select (_mm_cmplt_epi32 (k, _mm_setzero_si128()), _mm_setzero_si128(), k);
    k = select (_mm_cmpgt_epi32 (k, lastI), lastI, k);
    __m128 frac = _mm_sub_ps (pos, _mm_cvtepi32_ps (k));
    if constexpr (! Held)
        frac = clamp (frac, zero, one);
    __m128i j = _mm_add_epi32 (k, _mm_set1_epi32 (1));
    j = _mm_andnot_si128 (_mm_cmpgt_epi32 (j, lastI), j);
    __m128 a, b;
    const int k0 = _mm_cvtsi128_si32 (k);
    const __m128i run = _mm_add_epi32 (_mm_set1_epi32 (k0), _mm_setr_epi32 (0, 1, 2, 3));
    if (k0 + 5 <= length && _mm_movemask_epi8 (_mm_cmpeq_epi32 (k, run)) == 0xFFFF)
    {
        // Four neighbouring samples, none at the end of the line: two plain loads.
        a = _mm_loadu_ps (buf + k0);
        b = _mm_loadu_ps (buf + k0 + 1);
    }
    else
    {
        alignas (16) int ks[4], js[4];
        _mm_store_si128 ((__m128i*) ks, k);
        _mm_store_si128 ((__m128i*) js, j);
        a = _mm_setr_ps (buf[ks[0]], buf[ks[1]], buf[ks[2]], buf[ks[3]]);
        b = _mm_setr_ps (buf[js[0]], buf[js[1]], buf[js[2]], buf[js[3]]);
    }
    __m128 y = _mm_add_ps (a, _mm_mul_ps (frac, _mm_sub_ps (b, a)));
    if constexpr (! Held)
        y = select (_mm_cmpeq_ps (_mm_sub_ps (pos, pos), zero), y, _mm_set1_ps (buf[0]));
    if constexpr (Clamp8)
        y = clamp8 (y);
    _mm_storeu_ps (out + i, y);
}
} // namespace lanes

// A line too short to read between its samples gives its one sample (or silence) at every
// read: true when it is one, with out filled.
inline bool readTooShortLine (const FdnDelayLine& line, float* out, int n) noexcept
{
    if (line.length >= 2)
        return false;
    std::fill (out, out + n, line.buffer.empty() ? 0.0f : line.buffer[0]);
    return true;
}

// out[i] = readFractional at `delay` with the write index at firstWrite + i (wrapping once:
// firstWrite < length and n <= length), clamp8f'd when Clamp8: readFractionalBlock with
// every delay alike.
template <bool Clamp8>
inline void readHeldBlock (const FdnDelayLine& line, int firstWrite, float delay, float* out, int n) noexcept
{
    if (readTooShortLine (line, out, n))
        return;
    const int length = line.length;
    int i = 0;
    // Below 4 the delay's limits (1 and length - 3) cross, which the lanes' clamp does not
    // follow: the per-sample reads below do it all.
    if (length >= 4)
    {
        const float held = orv::math::clampf (delay, 1.0f, (float) (length - 3));
        if (readHeldInSteps<Clamp8> (line, firstWrite, held, out, n))
            return;
        i = avx2::enabled ? avx2::readHeldEights<Clamp8> (line, firstWrite, held, out, n) : 0;
        for (; i + 4 <= n; i += 4)
            lanes::readFour<Clamp8, true> (line.buffer.data(), length, firstWrite, nullptr, held, out, i);
    }
    for (; i < n; ++i)
    {
        const int w = firstWrite + i;
        const float y = readFractionalAt (line, w >= length ? w - length : w, delay);
        out[i] = Clamp8 ? clamp8f (y) : y;
    }
}

// out[i] = readFractional at delays[i] with the write index at firstWrite + i (wrapping
// once: firstWrite < length and n <= length), clamp8f'd when Clamp8.
template <bool Clamp8>
inline void readFractionalBlock (const FdnDelayLine& line, int firstWrite, const float* delays, float* out, int n) noexcept
{
    if (readTooShortLine (line, out, n))
        return;
    if (n > 0 && delayHeld (delays, n))
    {
        readHeldBlock<Clamp8> (line, firstWrite, delays[0], out, n);
        return;
    }
    const int length = line.length;
    int i = 0;
    if (length >= 4) // see readHeldBlock
    {
        i = avx2::enabled ? avx2::readFractionalEights<Clamp8> (line, firstWrite, delays, out, n) : 0;
        for (; i + 4 <= n; i += 4)
            lanes::readFour<Clamp8, false> (line.buffer.data(), length, firstWrite, delays, 0.0f, out, i);
    }
    for (; i < n; ++i)
    {
        const int w = firstWrite + i;
        const float y = readFractionalAt (line, w >= length ? w - length : w, delays[i]);
        out[i] = Clamp8 ? clamp8f (y) : y;
    }
}

// Copies n floats (a sub-block's worth) four at a time.
inline void copyRun (const float* from, float* to, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (to + i, _mm_loadu_ps (from + i));
    for (; i < n; ++i)
        to[i] = from[i];
}

// Appends n samples already held by clamp8f (which writeLine would leave as they are).
inline void writeHeldBlock (FdnDelayLine& line, const float* x, int n) noexcept
{
    const int toEnd = std::min (n, line.length - line.writeIndex);
    copyRun (x, line.buffer.data() + line.writeIndex, toEnd);
    copyRun (x + toEnd, line.buffer.data(), n - toEnd);
    const int next = line.writeIndex + n;
    line.writeIndex = next >= line.length ? next - line.length : next;
}

// Appends n samples (clamp8f'd) to the line (n <= maxBlock and n <= length).
inline void writeBlock (FdnDelayLine& line, const float* x, int n) noexcept
{
    alignas (16) float held[maxBlock];
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_store_ps (held + i, lanes::clamp8 (_mm_loadu_ps (x + i)));
    for (; i < n; ++i)
        held[i] = clamp8f (x[i]);
    writeHeldBlock (line, held, n);
}

// True when every delays[i] (i < n) lies in [lowest, highest]; a NaN never does.
inline bool delaysWithin (const float* delays, int n, float lowest, float highest) noexcept
{
    const __m128 lo = _mm_set1_ps (lowest), hi = _mm_set1_ps (highest);
    __m128 inside = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 d = _mm_loadu_ps (delays + i);
        inside = _mm_and_ps (inside, _mm_and_ps (_mm_cmpge_ps (d, lo), _mm_cmple_ps (d, hi)));
    }
    bool rest = true;
    for (; i < n; ++i)
        rest = rest && delays[i] >= lowest && delays[i] <= highest;
    return rest && _mm_movemask_ps (inside) == 0xF;
}

// A line written at every sample of a sub-block and read before each write at delays[i]
// may be read for the whole sub-block first when no read reaches a sample written in it:
// every delay at least n + 1 (and the sub-block no longer than the line). The first
// `count` delays stand for all n (one when they are alike).
inline bool readsPrecedeWrites (const FdnDelayLine& line, const float* delays, int count, int n) noexcept
{
    return line.length >= n + 4 && delaysWithin (delays, count, (float) n + 1.0f, 3.0e38f);
}

inline bool readsPrecedeWrites (const FdnDelayLine& line, const float* delays, int n) noexcept
{
    return readsPrecedeWrites (line, delays, n, n);
}

// A line written and then read at each sample may be written for the whole sub-block
// first when every read stays between the samples already written and those the
// sub-block's later writes replace: delays from 2 to length - n - 4.
inline bool writesPrecedeReads (const FdnDelayLine& line, const float* delays, int n) noexcept
{
    return line.length >= n + 8 && delaysWithin (delays, n, 2.0f, (float) (line.length - n - 4));
}

// The rest of allpassBlock once the sub-block's reads are in `read`: the allpass arithmetic,
// its outputs into x and its writes into the line.
inline void allpassFromReads (FdnDelayLine& line, const float* read, float* x, const float* g, int n) noexcept
{
    jassert (n <= maxBlock);
    alignas (16) float held[maxBlock];
    // Everything is read: the writes go straight into the line unless they wrap.
    const bool straight = line.writeIndex + n <= line.length;
    float* written = straight ? line.buffer.data() + line.writeIndex : held;
    int i = avx2::enabled ? avx2::allpassEights (read, g, x, written, n) : 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 gi = _mm_loadu_ps (g + i);
        const __m128 xc = lanes::clamp8 (_mm_loadu_ps (x + i));
        const __m128 y = lanes::clamp8 (_mm_sub_ps (_mm_loadu_ps (read + i), _mm_mul_ps (gi, xc)));
        _mm_storeu_ps (written + i, lanes::clamp8 (_mm_add_ps (_mm_mul_ps (gi, y), xc)));
        _mm_storeu_ps (x + i, y);
    }
    for (; i < n; ++i)
    {
        const float xc = clamp8f (x[i]);
        const float y = clamp8f (read[i] - g[i] * xc);
        written[i] = clamp8f (g[i] * y + xc);
        x[i] = y;
    }
    if (straight)
    {
        const int next = line.writeIndex + n;
        line.writeIndex = next >= line.length ? next - line.length : next;
    }
    else
        writeHeldBlock (line, held, n);
}

// allpassWith over a sub-block in place: coefficients g[i], delays[i]. Read for the whole
// sub-block first where readsPrecedeWrites allows, else sample by sample.
inline void allpassBlock (FdnDelayLine& line, float* x, const float* g, const float* delays, int n) noexcept
{
    if (! readsPrecedeWrites (line, delays, n))
    {
        for (int i = 0; i < n; ++i)
            x[i] = allpassWith (line, x[i], g[i], delays[i]);
        return;
    }
    jassert (n <= maxBlock);
    alignas (16) float read[maxBlock];
    readFractionalBlock<true> (line, line.writeIndex, delays, read, n);
    allpassFromReads (line, read, x, g, n);
}

// allpassBlock with every delay alike.
inline void allpassHeldBlock (FdnDelayLine& line, float* x, const float* g, float delay, int n) noexcept
{
    if (! readsPrecedeWrites (line, &delay, 1, n))
    {
        for (int i = 0; i < n; ++i)
            x[i] = allpassWith (line, x[i], g[i], delay);
        return;
    }
    jassert (n <= maxBlock);
    alignas (16) float read[maxBlock];
    readHeldBlock<true> (line, line.writeIndex, delay, read, n);
    allpassFromReads (line, read, x, g, n);
}

// delays[i] = atLeastOne (base + m[i] x depth): a modulated allpass's read positions.
inline void modulatedDelays (float base, const float* m, float depth, float* delays, int n) noexcept
{
    const __m128 b = _mm_set1_ps (base), dv = _mm_set1_ps (depth);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (delays + i, lanes::atLeastOne (_mm_add_ps (b, _mm_mul_ps (_mm_loadu_ps (m + i), dv))));
    for (; i < n; ++i)
        delays[i] = atLeastOne (base + m[i] * depth);
}

// g[i] = clampf (coefficient x scale[i], -0.999, 0.999): a scaled allpass's coefficients.
inline void scaledCoefficients (float coefficient, const float* scale, float* g, int n) noexcept
{
    const __m128 c = _mm_set1_ps (coefficient), lo = _mm_set1_ps (-0.999f), hi = _mm_set1_ps (0.999f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (g + i, lanes::clamp (_mm_mul_ps (c, _mm_loadu_ps (scale + i)), lo, hi));
    for (; i < n; ++i)
        g[i] = orv::math::clampf (coefficient * scale[i], -0.999f, 0.999f);
}
} // namespace orv::fdn
