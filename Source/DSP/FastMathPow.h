// x^y for the audio path without calls into the C library, a block at a time: the logarithm
// and the exponential are taken in double-precision lanes (SSE2; AVX2 with FMA where the
// processor has it, chosen once at start-up), so each result is within 1 ulp of the exact
// value. Not bit-identical to the C library's powf.
#pragma once

namespace orv
{
// out[i] = x[i]^y for x[i] >= 0 (0^y is 0 for y > 0 and 1 for y = 0; a negative or NaN x
// gives NaN); out may be x. Audio thread safe.
void powBlock (const float* x, float y, float* out, int n) noexcept;
// out[i] = base^y[i] for base > 0; out may be y. Audio thread safe.
void powOfBlock (float base, const float* y, float* out, int n) noexcept;

// The same on the SSE2 path whatever the processor (tests).
void powBlockBaseline (const float* x, float y, float* out, int n) noexcept;
void powOfBlockBaseline (float base, const float* y, float* out, int n) noexcept;
} // namespace orv
