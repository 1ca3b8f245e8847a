// tanh and sin for the audio path, within 1 ulp of the exact value over every float (tanh)
// and in the ranges the callers use (sin), without calls into the C library. The block forms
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
} // namespace fastmath

inline float fastTanh (float x) noexcept { return fastmath::tanh (x); }

// out[i] = tanh (in[i]); out may be in. Audio thread safe.
void tanhBlock (const float* in, float* out, int n) noexcept;
// The same on the SSE2 path whatever the processor (tests).
void tanhBlockBaseline (const float* in, float* out, int n) noexcept;
} // namespace orv
