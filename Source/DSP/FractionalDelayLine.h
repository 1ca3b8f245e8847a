// A multichannel delay line with a fractional delay, linear or third-order Lagrange
// interpolation: the arithmetic, positions and interface of JUCE's dsp::DelayLine (so
// swapping one for the other changes no sample), without its divisions per sample and with
// the interpolation inlined into the caller's loop.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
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
    // parts as setDelay makes them (a truncation is the floor of a delay held to 0 and up; the
    // limits written out so that the loop vectorises, a NaN passing as in jlimit), the four
    // neighbours, then the interpolation, element by element as interpolate computes it.
    void readLagrangeRun (int channel, int first, const float* positions, float* y, int n) const noexcept
    {
        alignas (16) std::array<float, readRunLength> frac, v0, v1, v2, v3;
        alignas (16) std::array<int, readRunLength> whole;
        const float upperLimit = (float) getMaximumDelayInSamples();
        for (int i = 0; i < n; ++i)
        {
            float d = positions[i] < 0.0f ? 0.0f : positions[i];
            d = upperLimit < d ? upperLimit : d;
            const int w = static_cast<int> (d);
            const float f = d - (float) w;
            whole[(size_t) i] = w >= 1 ? w - 1 : w;
            frac[(size_t) i] = w >= 1 ? f + 1.0f : f;
        }
        const float* samples = buffers[(size_t) channel].data();
        const int r = readPos[(size_t) channel] - first;
        for (int i = 0; i < n; ++i)
        {
            int at = r - i < 0 ? r - i + totalSize : r - i;
            at = wrapped (at + whole[(size_t) i]);
            if (at + 3 < totalSize)
            {
                v0[(size_t) i] = samples[at];
                v1[(size_t) i] = samples[at + 1];
                v2[(size_t) i] = samples[at + 2];
                v3[(size_t) i] = samples[at + 3];
            }
            else
            {
                v0[(size_t) i] = samples[at];
                v1[(size_t) i] = samples[wrapped (at + 1)];
                v2[(size_t) i] = samples[wrapped (wrapped (at + 1) + 1)];
                v3[(size_t) i] = samples[wrapped (wrapped (wrapped (at + 1) + 1) + 1)];
            }
        }
        for (int i = 0; i < n; ++i)
        {
            const auto c = lagrangeCoefficients (frac[(size_t) i]);
            y[i] = v0[(size_t) i] * c[0] + frac[(size_t) i] * (v1[(size_t) i] * c[1] + v2[(size_t) i] * c[2] + v3[(size_t) i] * c[3]);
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
