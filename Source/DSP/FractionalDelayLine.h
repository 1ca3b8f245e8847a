// A multichannel delay line with a fractional delay, linear or third-order Lagrange
// interpolation: the arithmetic, positions and interface of JUCE's dsp::DelayLine (so
// swapping one for the other changes no sample), without its divisions per sample and with
// the interpolation inlined into the caller's loop.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <emmintrin.h>
#include <vector>

namespace orv
{
enum class Interpolation
{
    linear,
    lagrange3rd
};

template <Interpolation Kind>
class FractionalDelayLine
{
public:
    explicit FractionalDelayLine (int maximumDelayInSamples = 0) { setMaximumDelayInSamples (maximumDelayInSamples); }

    // Preparing thread (allocates).
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        totalSize = std::max (4, maxDelayInSamples + 1);
        resizeBuffers();
        reset();
    }
    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        channels = (int) spec.numChannels;
        writePos.assign ((size_t) channels, 0);
        readPos.assign ((size_t) channels, 0);
        resizeBuffers();
        reset();
    }

    void reset() noexcept
    {
        std::fill (writePos.begin(), writePos.end(), 0);
        std::fill (readPos.begin(), readPos.end(), 0);
        for (auto& b : buffers)
            std::fill (b.begin(), b.end(), 0.0f);
    }

    void setDelay (float newDelayInSamples) noexcept
    {
        const auto upperLimit = (float) getMaximumDelayInSamples();
        delay = juce::jlimit (0.0f, upperLimit, newDelayInSamples);
        delayInt = static_cast<int> (std::floor (delay));
        delayFrac = delay - (float) delayInt;
        if (Kind == Interpolation::lagrange3rd && delayInt >= 1)
        {
            delayFrac++;
            delayInt--;
        }
    }
    float getDelay() const noexcept { return delay; }

    void pushSample (int channel, float sample) noexcept
    {
        auto& w = writePos[(size_t) channel];
        buffers[(size_t) channel][(size_t) w] = sample;
        w = w > 0 ? w - 1 : totalSize - 1;
    }

    float popSample (int channel, float delayInSamples = -1.0f, bool updateReadPointer = true) noexcept
    {
        if (delayInSamples >= 0)
            setDelay (delayInSamples);
        const float result = interpolate (channel);
        if (updateReadPointer)
        {
            auto& r = readPos[(size_t) channel];
            r = r > 0 ? r - 1 : totalSize - 1;
        }
        return result;
    }

    // Pops n samples at the set delay into y, then pushes x: the same samples as popping and
    // pushing in turn, as long as the delay's whole part is at least n (no read then reaches a
    // slot written in the same call: canPopBlock).
    bool canPopBlock (int n) const noexcept { return n >= 1 && delayInt >= n; }
    void popThenPushBlock (int channel, const float* x, float* y, int n) noexcept
    {
        jassert (canPopBlock (n));
        auto& r = readPos[(size_t) channel];
        const int base = r + delayInt;
        if constexpr (Kind == Interpolation::lagrange3rd)
        {
            if (r >= n - 1 && base + 3 < totalSize)
                interpolateRun (buffers[(size_t) channel].data() + base, y, n);
            else
                for (int i = 0; i < n; ++i)
                    y[i] = interpolate (channel, wrapped (r - i + (r - i < 0 ? totalSize : 0) + delayInt));
        }
        else
            for (int i = 0; i < n; ++i)
                y[i] = interpolate (channel, wrapped (r - i + (r - i < 0 ? totalSize : 0) + delayInt));
        skipBlock (channel, x, n);
    }

    // popThenPushBlock for the third-order kind, a read that crosses the buffer's end taken
    // in pieces that do not (only the samples whose four neighbours straddle it one by one):
    // the same samples.
    void popThenPushBlockInPieces (int channel, const float* x, float* y, int n) noexcept
    {
        static_assert (Kind == Interpolation::lagrange3rd);
        readBlockInPieces (channel, y, n);
        skipBlock (channel, x, n);
    }

    // popThenPushBlockInPieces's pops alone, the read position left where it is.
    void readBlockInPieces (int channel, float* y, int n) const noexcept
    {
        static_assert (Kind == Interpolation::lagrange3rd);
        jassert (canPopBlock (n));
        const int r = readPos[(size_t) channel];
        const float* samples = buffers[(size_t) channel].data();
        for (int i = 0; i < n;)
        {
            const int index = wrapped ((r - i < 0 ? r - i + totalSize : r - i) + delayInt);
            if (index + 3 < totalSize)
            {
                const int length = std::min (n - i, index + 1);
                interpolateRun (samples + index, y + i, length);
                i += length;
            }
            else
            {
                y[i] = interpolate (channel, index);
                ++i;
            }
        }
    }

    // Reads n samples, sample i at positions[i] as the i-th of n pops at those delays would,
    // without moving the read position (skipBlock then pushes them): the same samples as pops
    // and pushes in turn while no read reaches a sample of the same block (positions[i] >= i + 2
    // for the third-order kind, i + 1 for the linear one).
    void readBlockAt (int channel, const float* positions, float* y, int n) noexcept
    {
        if (n < 1)
            return;
        if constexpr (Kind == Interpolation::lagrange3rd)
        {
            for (int done = 0; done < n; done += readRunLength)
                readLagrangeRun (channel, done, positions + done, y + done, std::min (readRunLength, n - done));
            setDelay (positions[n - 1]);
        }
        else
        {
            for (int done = 0; done < n; done += readRunLength)
                readLinearRun (channel, done, positions + done, y + done, std::min (readRunLength, n - done));
            setDelay (positions[n - 1]);
        }
    }

    // Pushes x, moving the read position as n pops would (their values unused).
    void skipBlock (int channel, const float* x, int n) noexcept
    {
        auto& r = readPos[(size_t) channel];
        r -= n;
        if (r < 0)
            r += totalSize;
        for (int i = 0; i < n; ++i)
            pushSample (channel, x[i]);
    }

    // skipBlock with the pushes written as runs that do not wrap: the same buffer and positions.
    void skipBlockInRuns (int channel, const float* x, int n) noexcept
    {
        auto& r = readPos[(size_t) channel];
        r -= n;
        if (r < 0)
            r += totalSize;
        auto& w = writePos[(size_t) channel];
        float* samples = buffers[(size_t) channel].data();
        for (int i = 0; i < n;)
        {
            // Slots w, w - 1, ... down to 0 at most; the next push after slot 0 is the last.
            const int run = std::min (n - i, w + 1);
            float* to = samples + w;
            for (int j = 0; j < run; ++j)
                to[-j] = x[i + j];
            i += run;
            w -= run;
            if (w < 0)
                w += totalSize;
        }
    }

    // Push then pop at the set delay for every sample, in place (one JUCE process call).
    void process (float* x, int channel, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            pushSample (channel, x[i]);
            x[i] = popSample (channel);
        }
    }

    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        auto& block = context.getOutputBlock();
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            process (block.getChannelPointer (ch), (int) ch, (int) block.getNumSamples());
    }

private:
    void resizeBuffers()
    {
        buffers.resize ((size_t) std::max (channels, 0));
        for (auto& b : buffers)
            b.assign ((size_t) totalSize, 0.0f);
    }

    int wrapped (int index) const noexcept { return index >= totalSize ? index - totalSize : index; }

    float interpolate (int channel) const noexcept
    {
        return interpolate (channel, wrapped (readPos[(size_t) channel] + delayInt));
    }

    std::array<float, 4> lagrangeCoefficients() const noexcept { return lagrangeCoefficients (delayFrac); }
    static std::array<float, 4> lagrangeCoefficients (float frac) noexcept
    {
        const auto d1 = frac - 1.f;
        const auto d2 = frac - 2.f;
        const auto d3 = frac - 3.f;
        return { -d1 * d2 * d3 / 6.f, d2 * d3 * 0.5f, -d1 * d3 * 0.5f, d1 * d2 / 6.f };
    }

    // Sample i reads from first[-i] on: a run that does not wrap, one coefficient set.
    void interpolateRun (const float* first, float* y, int n) const noexcept
    {
        const auto c = lagrangeCoefficients();
        const float frac = delayFrac;
        for (int i = 0; i < n; ++i)
        {
            const float* v = first - i;
            y[i] = v[0] * c[0] + frac * (v[1] * c[1] + v[2] * c[2] + v[3] * c[3]);
        }
    }

    static constexpr int readRunLength = 32;

    // readBlockAt's samples [first, first + n) of the third-order kind: the whole and fractional
    // parts as setDelay makes them, the four neighbours, then the interpolation, element by
    // element as interpolate computes it.
    void readLagrangeRun (int channel, int first, const float* positions, float* y, int n) const noexcept
    {
        alignas (16) std::array<float, readRunLength> frac, v0, v1, v2, v3;
        alignas (16) std::array<int, readRunLength> whole;
        lagrangeParts (positions, whole.data(), frac.data(), n);
        const float* samples = buffers[(size_t) channel].data();
        const int r = readPos[(size_t) channel] - first;
        // Along a stretch of one whole part, sample i reads one slot before sample i - 1: where
        // the stretch's reads do not cross the buffer's end, its taps are contiguous.
        for (int i = 0; i < n;)
        {
            int end = i + 1;
            while (end < n && whole[(size_t) end] == whole[(size_t) i])
                ++end;
            const int at = tapIndex (r - i, whole[(size_t) i]);
            if (at - (end - 1 - i) >= 0 && at + 3 < totalSize)
            {
                const float* from = samples + at + i; // sample k's taps from from[-k] on
                for (int k = i; k < end; ++k)
                {
                    v0[(size_t) k] = from[-k];
                    v1[(size_t) k] = from[1 - k];
                    v2[(size_t) k] = from[2 - k];
                    v3[(size_t) k] = from[3 - k];
                }
            }
            else
                for (int k = i; k < end; ++k)
                {
                    const int a = tapIndex (r - k, whole[(size_t) k]);
                    v0[(size_t) k] = samples[a];
                    v1[(size_t) k] = samples[wrapped (a + 1)];
                    v2[(size_t) k] = samples[wrapped (wrapped (a + 1) + 1)];
                    v3[(size_t) k] = samples[wrapped (wrapped (wrapped (a + 1) + 1) + 1)];
                }
            i = end;
        }
        for (int i = 0; i < n; ++i)
        {
            const auto c = lagrangeCoefficients (frac[(size_t) i]);
            y[i] = v0[(size_t) i] * c[0] + frac[(size_t) i] * (v1[(size_t) i] * c[1] + v2[(size_t) i] * c[2] + v3[(size_t) i] * c[3]);
        }
    }

    // The slot of a read step slots before the read position, at a whole part of delay.
    int tapIndex (int step, int whole) const noexcept { return wrapped ((step < 0 ? step + totalSize : step) + whole); }

    // setDelay's whole and fractional parts of the third-order kind for n delays: a truncation
    // is the floor of a delay held to 0 and up (a NaN passes the limits as in jlimit). Four at
    // a time in SSE2, whose max and min keep the operand order's answer for a NaN and a -0.
    void lagrangeParts (const float* positions, int* whole, float* frac, int n) const noexcept
    {
        const float upperLimit = (float) getMaximumDelayInSamples();
        const __m128 upper = _mm_set1_ps (upperLimit), zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m128 d = _mm_min_ps (upper, _mm_max_ps (zero, _mm_loadu_ps (positions + i)));
            const __m128i w = _mm_cvttps_epi32 (d);
            const __m128 f = _mm_sub_ps (d, _mm_cvtepi32_ps (w));
            const __m128i shift = _mm_cmpgt_epi32 (w, _mm_setzero_si128()); // all ones where w >= 1
            const __m128 shiftMask = _mm_castsi128_ps (shift);
            _mm_storeu_si128 ((__m128i*) (whole + i), _mm_add_epi32 (w, shift));
            _mm_storeu_ps (frac + i, _mm_or_ps (_mm_and_ps (shiftMask, _mm_add_ps (f, one)), _mm_andnot_ps (shiftMask, f)));
        }
        for (; i < n; ++i)
        {
            float d = positions[i] < 0.0f ? 0.0f : positions[i];
            d = upperLimit < d ? upperLimit : d;
            const int w = static_cast<int> (d);
            const float f = d - (float) w;
            whole[i] = w >= 1 ? w - 1 : w;
            frac[i] = w >= 1 ? f + 1.0f : f;
        }
    }

    // readBlockAt's samples [first, first + n) of the linear kind, as readLagrangeRun reads its own
    // (the limits written out so that the loop vectorises; a NaN passes as in jlimit).
    void readLinearRun (int channel, int first, const float* positions, float* y, int n) const noexcept
    {
        alignas (16) std::array<float, readRunLength> frac, v0, v1;
        alignas (16) std::array<int, readRunLength> whole;
        const float upperLimit = (float) getMaximumDelayInSamples();
        for (int i = 0; i < n; ++i)
        {
            float d = positions[i] < 0.0f ? 0.0f : positions[i];
            d = upperLimit < d ? upperLimit : d;
            whole[(size_t) i] = static_cast<int> (d);
            frac[(size_t) i] = d - (float) whole[(size_t) i];
        }
        const float* samples = buffers[(size_t) channel].data();
        const int r = readPos[(size_t) channel] - first;
        for (int i = 0; i < n; ++i)
        {
            const int at = wrapped ((r - i < 0 ? r - i + totalSize : r - i) + whole[(size_t) i]);
            v0[(size_t) i] = samples[at];
            v1[(size_t) i] = samples[wrapped (at + 1)];
        }
        for (int i = 0; i < n; ++i)
            y[i] = v0[(size_t) i] + frac[(size_t) i] * (v1[(size_t) i] - v0[(size_t) i]);
    }

    float interpolate (int channel, int index1) const noexcept
    {
        const float* samples = buffers[(size_t) channel].data();
        if constexpr (Kind == Interpolation::linear)
        {
            const float value1 = samples[index1];
            const float value2 = samples[wrapped (index1 + 1)];
            return value1 + delayFrac * (value2 - value1);
        }
        else
        {
            const float value1 = samples[index1];
            const float value2 = samples[wrapped (index1 + 1)];
            const float value3 = samples[wrapped (wrapped (index1 + 1) + 1)];
            const float value4 = samples[wrapped (wrapped (wrapped (index1 + 1) + 1) + 1)];
            const auto c = lagrangeCoefficients();
            return value1 * c[0] + delayFrac * (value2 * c[1] + value3 * c[2] + value4 * c[3]);
        }
    }

    std::vector<std::vector<float>> buffers;
    std::vector<int> writePos, readPos;
    int channels = 0;
    int totalSize = 4;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
};
} // namespace orv
