// A rack driven the way the processor drives it: a snapshot holding the rack fields,
// updateParameters before each block while the rack is busy, then process in place.
#pragma once

#include "DSP/RackEffects.h"
#include "Processor/ParameterSnapshot.h"

#include <cmath>
#include <functional>
#include <vector>

namespace racktest
{
struct Rig
{
    RackEffects rack;
    juce::dsp::ProcessSpec spec;
    ParameterSnapshot snap;
    float tempo = 120.0f;

    explicit Rig (double fs = 48000.0, int block = 64)
    {
        spec = { fs, (juce::uint32) block, 2 };
        setParameterSnapshotDefaults (snap);
        rack.prepare (spec);
        rack.reset();
        rack.updateParameters (snap, spec, tempo);
    }

    int blockSize() const { return (int) spec.maximumBlockSize; }
    double rate() const { return spec.sampleRate; }
    int samples (double seconds) const { return (int) std::lround (seconds * spec.sampleRate); }

    void update() { rack.updateParameters (snap, spec, tempo); }

    void processBlock (float* left, float* right, int n)
    {
        float* chans[2] = { left, right };
        juce::dsp::AudioBlock<float> block (chans, 2, (size_t) n);
        rack.process (juce::dsp::ProcessContextReplacing<float> (block), spec, snap);
    }

    // Processes the signal in place in blocks; beforeBlock(startSample) may change the
    // snapshot, after which the parameters are pushed as the processor would.
    void run (std::vector<float>& left, std::vector<float>& right,
              const std::function<void (int)>& beforeBlock = nullptr)
    {
        const int total = (int) left.size();
        for (int start = 0; start < total; start += blockSize())
        {
            const int n = std::min (blockSize(), total - start);
            if (beforeBlock)
                beforeBlock (start);
            update();
            processBlock (left.data() + start, right.data() + start, n);
        }
    }
};

inline double rms (const std::vector<float>& v, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += (double) v[(size_t) i] * v[(size_t) i];
    return std::sqrt (s / std::max (1, to - from));
}

inline float maxStep (const std::vector<float>& v, int from, int to)
{
    float m = 0.0f;
    for (int i = std::max (1, from); i < to; ++i)
        m = std::max (m, std::abs (v[(size_t) i] - v[(size_t) i - 1]));
    return m;
}
} // namespace racktest
