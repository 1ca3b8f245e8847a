// The cab stage on its own, driven with its settings slice.
#include <gtest/gtest.h>

#include "DSP/CabStage.h"
#include "DSP/FractionalDelayLine.h"

#include <cstring>
#include <functional>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

using Edit = std::function<void (ParameterSnapshot&)>;

// Two different built-in cabs on noise, both slots at blend 0.5, no room; the output after
// the engines' fade-in and every ramp.
std::vector<float> cabOutput (const Edit& edit)
{
    ParameterSnapshot s;
    s.cab1On = s.cab2On = true;
    s.cabBlend = 0.5f;
    s.shortRoomMix = 0.0f;
    edit (s);
    const auto settings = CabStage::Settings::from (s);

    CabStage stage;
    stage.prepare ({ rate, (juce::uint32) block, 1 });
    stage.prepareIrs (1, 7);
    stage.sync (settings);

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    std::vector<float> x ((size_t) (0.3 * rate));
    for (auto& v : x)
        v = dist (rng);
    for (size_t start = 0; start < x.size(); start += block)
        stage.process (x.data() + start, (int) std::min<size_t> (block, x.size() - start), settings, rate);
    return { x.begin() + (long) (0.2 * rate), x.end() };
}

std::vector<float> combined (const std::vector<float>& a, float ka, const std::vector<float>& b, float kb)
{
    std::vector<float> m (a.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = ka * a[i] + kb * b[i];
    return m;
}

void expectNear (const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ (a.size(), b.size());
    double energy = 0.0, error = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        energy += (double) b[i] * b[i];
        error += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
    }
    ASSERT_GT (energy, 1.0e-6) << what;
    EXPECT_LT (error / energy, 1.0e-10) << what;
}
} // namespace

// Each slot answers to its own knobs: a slice field read from the other slot, or not at all,
// breaks one of these sums.
TEST (CabStage, EachSlotFollowsItsOwnVolumeDelayAndPolarity)
{
    const auto both = cabOutput ([] (ParameterSnapshot&) {});
    const auto only1 = cabOutput ([] (ParameterSnapshot& s) { s.cab2Vol = -100.0f; });
    const auto only2 = cabOutput ([] (ParameterSnapshot& s) { s.cab1Vol = -100.0f; });

    expectNear (combined (only1, 1.0f, only2, 1.0f), both, "volumes");
    expectNear (cabOutput ([] (ParameterSnapshot& s) { s.cab1PhaseFlip = true; }), combined (only1, -1.0f, only2, 1.0f),
                "slot 1 flipped");
    expectNear (cabOutput ([] (ParameterSnapshot& s) { s.cab2PhaseFlip = true; }), combined (only1, 1.0f, only2, -1.0f),
                "slot 2 flipped");

    // 1 ms is 48 whole samples: the slot's output moves by exactly that.
    const auto delayed = cabOutput ([] (ParameterSnapshot& s) {
        s.cab2Vol = -100.0f;
        s.cab1Delay = 1.0f;
    });
    const std::vector<float> shifted (only1.begin(), only1.end() - 48), tail (delayed.begin() + 48, delayed.end());
    expectNear (tail, shifted, "slot 1 delayed");
    expectNear (cabOutput ([] (ParameterSnapshot& s) {
                    s.cab2Vol = -100.0f;
                    s.cab2Delay = 1.0f;
                }),
                only1, "slot 2's delay leaves slot 1 alone");
}

namespace
{
// The slot delay as a per-sample delay line computes it: a 30 ms linear line, each sample
// pushed then popped, the delay set from the ramp every 32 samples while it moves.
struct PerSampleDelay
{
    explicit PerSampleDelay (double sampleRate) : rate (sampleRate)
    {
        line.setMaximumDelayInSamples (juce::jmax (1, (int) std::ceil (0.03 * rate)) + 1);
        line.prepare ({ rate, 512, 1 });
    }

    void process (float* x, int n, CabSlotDelay::Ramp& ms)
    {
        const float limit = (float) (line.getMaximumDelayInSamples() - 1);
        const bool moving = ms.isSmoothing();
        for (int start = 0; start < n; start += moving ? 32 : n)
        {
            const int length = moving ? std::min (32, n - start) : n;
            const float value = moving ? takeBlockRampValue (length, ms) : ms.getTargetValue();
            line.setDelay (juce::jlimit (0.0f, limit, (float) (rate * (double) value / 1000.0)));
            line.process (x + start, 0, length);
        }
    }

    double rate;
    orv::FractionalDelayLine<orv::Interpolation::linear> line;
};
} // namespace

// Knob moves, rests at 0, at fractions and at the far end, blocks longer and shorter than a
// segment and a reset: every sample bit for bit what the per-sample line gives.
TEST (CabSlotDelay, IsThePerSampleDelayLineBitForBit)
{
    const float targets[] = { 0.0f, 0.37f, 2.0f, 2.0f, 0.013f, 1.0f, 0.0f, 1.999f, 0.5f };
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 37, 64, 512 })
        {
            CabSlotDelay delay;
            delay.prepare (sampleRate, blockSize);
            PerSampleDelay reference (sampleRate);
            CabSlotDelay::Ramp rampA, rampB;
            for (auto* r : { &rampA, &rampB })
            {
                r->reset (chainTimes::steps (sampleRate, chainTimes::mixSeconds));
                r->setCurrentAndTargetValue (0.0f);
            }

            std::mt19937 rng (11);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
            int sample = 0;
            for (size_t t = 0; t < std::size (targets); ++t)
            {
                rampA.setTargetValue (targets[t]);
                rampB.setTargetValue (targets[t]);
                if (t == 6)
                {
                    delay.reset();
                    reference.line.reset();
                }
                for (int done = 0; done < 3000; done += blockSize, sample += blockSize)
                {
                    std::vector<float> a ((size_t) blockSize);
                    for (auto& v : a)
                        v = dist (rng);
                    auto b = a;
                    delay.process (a.data(), blockSize, sampleRate, rampA);
                    reference.process (b.data(), blockSize, rampB);
                    ASSERT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0)
                        << sampleRate << " Hz, blocks of " << blockSize << ", from sample " << sample;
                }
            }
        }
}
