// A channel chain driven directly with a ParameterSnapshot, as the processor drives it, and
// the small signal helpers its tests share.
#pragma once

#include "DSP/AmpChannelChain.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace chaintest
{
using F = AmpChannelChain::Filter;
using SnapshotEdit = std::function<void (ParameterSnapshot&)>;

// Setup, later edits and processing share the one snapshot s, so what a block hears is what the
// last edit left there.
struct Rig
{
    explicit Rig (const SnapshotEdit& setup = {}, double sampleRate = 48000.0, int maxBlock = 512) : rate (sampleRate)
    {
        // Defaults go in first, so setup only needs to name the settings it overrides.
        setParameterSnapshotDefaults (s);
        if (setup)
            setup (s);
        chain.setCabIrBank (&bank);
        chain.prepare ({ rate, (juce::uint32) maxBlock, 1 });
        chain.syncToSnapshot (s, rate);
    }

    // Works in place on one channel; n should stay within the maxBlock given to prepare.
    void process (float* x, int n)
    {
        float* channels[] = { x };
        juce::dsp::AudioBlock<float> b (channels, 1, (size_t) n);
        chain.process (juce::dsp::ProcessContextReplacing<float> (b), s);
    }

    // Takes x by value, so the caller keeps its dry signal. The last block may be short: 300
    // samples at 128 run as 128, 128 and 44. Chain state carries over between calls, and block
    // must be above zero or the loop never advances.
    std::vector<float> run (std::vector<float> x, int block = 128)
    {
        for (size_t start = 0; start < x.size(); start += (size_t) block)
            process (x.data() + start, (int) std::min ((size_t) block, x.size() - start));
        return x;
    }

    // Changes the snapshot and synchronises, as a refreshed host buffer does.
    void change (const SnapshotEdit& edit)
    {
        // Edits accumulate: fields this one leaves alone keep their earlier values.
        edit (s);
        chain.syncToSnapshot (s, rate);
    }

    int samples (double seconds) const { return (int) std::lround (seconds * rate); }

    double rate;
    // Declared before chain, which holds its address, so it is destroyed after it.
    AmpCore::UserIRBank bank;
    AmpChannelChain chain;
    ParameterSnapshot s;
};

// phaseOffset counts samples: passing 128 continues a tone after its first 128 samples.
inline std::vector<float> sine (double freq, float amplitude, int n, double rate, int phaseOffset = 0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * (i + phaseOffset) / rate);
    return x;
}

inline std::vector<float> noise (int n, float amplitude, unsigned seed = 7)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = d (gen);
    return x;
}

// The 1e-30 floor makes silence or an empty range read -600 dB instead of minus infinity.
inline double peakDb (const std::vector<float>& x, size_t from = 0, size_t to = std::numeric_limits<size_t>::max())
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return 20.0 * std::log10 (std::max (p, 1.0e-30f));
}

inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    // Clamped first, so the mean divides by the samples actually summed.
    to = std::min (to, x.size());
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

inline double magnitudeDb (const AmpChannelChain& chain, F f, double freq)
{
    return 20.0 * std::log10 (chain.getFilter (f).magnitudeAt (freq, chain.getSampleRate()));
}
} // namespace chaintest
