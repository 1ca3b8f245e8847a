#pragma once

// The run-time checks that choose between the SSE2 baseline and the AVX2 forms.
// Callers keep the answer in a namespace-scope variable set before main (tests may flip
// the reverb's to reach its SSE2 forms), so the audio thread never asks nor runs a guarded
// initialiser.
namespace orv
{
inline bool cpuHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// For code compiled with FMA contraction or explicit fused multiply-adds.
inline bool cpuHasAvx2Fma() noexcept
{
    return cpuHasAvx2() && __builtin_cpu_supports ("fma");
}
} // namespace orv
