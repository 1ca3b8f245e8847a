// Complex multiply-accumulate over split spectra (real parts, then at `stride` floats the
// imaginary parts), the inner loop of partitioned convolution. SSE2 everywhere; AVX2 with
// FMA where the processor has it, chosen once at start-up.
#pragma once

namespace orv
{
// acc += sum over j of x[j] * h[j], bin by bin, for bins [0, bins). bins is a multiple of
// 8; every spectrum and both accumulators are 32-byte aligned. Audio thread safe.
void accumulateSpectra (float* accRe, float* accIm, const float* const* x, const float* const* h, int count,
                        int bins, int stride) noexcept;

// Two sums over the same input spectra: a += sum of x[j] * h[j], b += sum of x[j] * g[j], each
// with the same bits as its own accumulateSpectra call.
struct SpectrumSums
{
    float* aRe;
    float* aIm;
    float* bRe;
    float* bIm;
};
void accumulateSpectraPair (const SpectrumSums& acc, const float* const* x, const float* const* h,
                            const float* const* g, int count, int bins, int stride) noexcept;

// acc = x * h + acc0 (acc0 split like acc; may be acc itself).
void multiplySpectra (float* accRe, float* accIm, const float* x, const float* h, const float* acc0Re,
                      const float* acc0Im, int bins, int stride) noexcept;

// True when the AVX2/FMA loops run (for reports and tests).
bool spectralMacUsesAvx2() noexcept;
} // namespace orv
