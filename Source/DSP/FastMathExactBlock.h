// orv::fastTanh over a block, four or eight samples at a time, bit for bit the scalar
// function's result on every input: the same float operations per element in the same order
// (no fused multiply-add; AVX2 lanes chosen once at start-up). For loops whose scalar form
// must keep its exact output, unlike tanhBlock, whose AVX2 path fuses.
#pragma once

namespace orv
{
// out[i] = fastTanh (in[i]); out may be in. Audio thread safe.
void fastTanhBlock (const float* in, float* out, int n) noexcept;
// The same on the SSE2 path whatever the processor (tests).
void fastTanhBlockBaseline (const float* in, float* out, int n) noexcept;
} // namespace orv
