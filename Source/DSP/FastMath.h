// tanh and sin for the audio path without calls into the C library: tanh within 1 ulp of the
// exact value over every float, sin within 2 ulp for |x| up to 20 (the callers stay within 8). The block forms
// run four or eight samples at a time (SSE2; AVX2 with FMA where the processor has it,
// chosen once at start-up). Neither is bit-identical to the C library's functions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orv
{
namespace fastmath
{
inline float fromBits (uint32_t u) noexcept
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}

// e^y for y in [0, 18.1]: Cody-Waite reduction by ln 2, a degree-6 polynomial, 2^n by its bits.
inline float expSmallRange (float y) noexcept
{
    const float n = (y * 1.44269504088896341f + 12582912.0f) - 12582912.0f; // nearest integer
    float r = y - n * 0.693359375f;
    r = r - n * -2.12194440e-4f;
    float p = ((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r
               + 1.6666665459e-1f) * r + 5.0000001201e-1f;
    p = p * (r * r) + r + 1.0f;
    return p * fromBits ((uint32_t) ((int32_t) n + 127) << 23);
}

// Odd polynomial near 0, 1 - 2 / (e^2|x| + 1) beyond; tanh(9) already rounds to 1.
inline float tanh (float x) noexcept
{
    const float a = std::fabs (x);
    const float z = x * x;
    const float small = ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z - 5.37397155531e-2f) * z
                          + 1.33314422036e-1f) * z - 3.33332819422e-1f) * z * x + x;
    const float e = expSmallRange (2.0f * std::min (a, 9.0f));
    const float large = std::copysign (1.0f - 2.0f / (e + 1.0f), x);
    return a <= 0.625f ? small : large;
}
// Reduction by pi/2 in three parts, then the sine or cosine polynomial of the quadrant.
inline float sin (float x) noexcept
{
    const float q = (x * 0.636619772367581343f + 12582912.0f) - 12582912.0f; // nearest quadrant
    float r = x - q * 1.5703125f;
    r = r - q * 4.83751296997070312e-4f;
    r = r - q * 7.54978995489188216e-8f;
    const float z = r * r;
    const float s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z - 0.5f * z
                    + 1.0f;
    const int quadrant = (int) q;
    const float v = (quadrant & 1) != 0 ? c : s;
    return (quadrant & 2) != 0 ? -v : v;
}
} // namespace fastmath

inline float fastTanh (float x) noexcept { return fastmath::tanh (x); }
inline float fastSin (float x) noexcept { return fastmath::sin (x); }

// out[i] = tanh (in[i]); out may be in. Audio thread safe.
void tanhBlock (const float* in, float* out, int n) noexcept;
// The same on the SSE2 path whatever the processor (tests).
void tanhBlockBaseline (const float* in, float* out, int n) noexcept;

// out[i] = sin (in[i]); out may be in. Audio thread safe.
void sinBlock (const float* in, float* out, int n) noexcept;
void sinBlockBaseline (const float* in, float* out, int n) noexcept;
} // namespace orv
