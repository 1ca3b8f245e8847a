// `bench --target cab`: the two cab slots of one channel, both on and both heard, driven as
// the chain drives them (one shared input, each slot into its own buffer, then the blend).
// The engines share one service lock, as in the processor. engine_build_ms is the mean time
// the message thread spends building and priming one engine for a new selection.
#include "CmdBench.h"

#include "DSP/BuiltInCabIrs.h"
#include "DSP/CabIrEngine.h"

#include <chrono>
#include <cmath>
#include <mutex>

namespace cli::bench
{
namespace
{
constexpr int timedBuilds = 8;
constexpr double syntheticIrSeconds = 0.105; // about the length of most built-in IRs

// A cabinet-like IR for builds without embedded IRs: decaying noise with a low-pass tilt.
std::vector<float> syntheticIr (double rate, uint32_t seed)
{
    const int n = (int) std::lround (syntheticIrSeconds * rate);
    std::vector<float> ir ((size_t) n);
    float smooth = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (float) (seed >> 8) / 8388608.0f - 1.0f;
        smooth += 0.3f * (noise - smooth);
        ir[(size_t) i] = smooth * std::exp (-6.0f * (float) i / (float) n);
    }
    ir[0] = 1.0f;
    return ir;
}

class CabTarget : public Target
{
public:
    explicit CabTarget (const Setup& s) : setup (s)
    {
        if (setup.processor != nullptr)
        {
            setup.processor->readParameterSnapshot();
            cabIndex[0] = setup.processor->getSnapshot().cab1Index;
            cabIndex[1] = setup.processor->getSnapshot().cab2Index;
        }
        useBuiltIns = ! builtInCabIrs().empty();
        if (! useBuiltIns)
        {
            AmpCore::UserIRBank::List list;
            for (uint32_t k = 0; k < 2; ++k)
            {
                const auto samples = syntheticIr (setup.sampleRate, 17u + k);
                AmpCore::UserIRBank::IR ir;
                ir.buffer.setSize (1, (int) samples.size());
                ir.buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
                ir.sampleRate = setup.sampleRate;
                ir.name = "synthetic " + juce::String ((int) k + 1);
                list.push_back (std::move (ir));
            }
            bank.store (std::move (list));
        }
    }

    int numChannels() const override { return 1; }
    bool usesLayout() const override { return false; }

    void prepare (int) override
    {
        const juce::dsp::ProcessSpec spec { setup.sampleRate, (juce::uint32) setup.maxBlockSize, 1 };
        input.prepare (setup.maxBlockSize, CabIrEngine::maxIrTaps (setup.sampleRate));
        for (int slot = 0; slot < 2; ++slot)
        {
            engines[slot] = std::make_unique<CabIrEngine>();
            auto& e = *engines[slot];
            wire (e);
            e.setSharedInput (&input);
            e.prepare (spec);
            if (useBuiltIns)
                e.selectFactoryIr (cabIndex[slot]);
            else
                e.selectUserIr (slot + 1);
            e.loadInitial (cabIndex[slot]);
        }
        scratch.setSize (1, setup.maxBlockSize);
        measureBuilds (spec);
    }

    void process (juce::AudioBuffer<float>& block, int numSamples) override
    {
        float* x = block.getWritePointer (0);
        float* copy = scratch.getWritePointer (0);
        for (int start = 0; start < numSamples; start += setup.maxBlockSize)
        {
            const int n = juce::jmin (setup.maxBlockSize, numSamples - start);
            input.push (x + start, n);
            CabIrEngine::processPair (*engines[0], *engines[1], input, x + start, copy, n);
            juce::FloatVectorOperations::add (x + start, copy, n);
            juce::FloatVectorOperations::multiply (x + start, 0.5f, n);
        }
    }

    void printExtraKeys (std::ostream& out) override
    {
        out << "engine_build_ms: " << formatFloat (buildMs) << "\n";
        out << "ir_source: " << (useBuiltIns ? "builtin" : "synthetic") << "\n";
    }

private:
    void wire (CabIrEngine& e)
    {
        e.setBank (&bank);
        e.setServiceLock (&serviceLock);
    }

    // Untimed for the block figures: a spare engine builds `timedBuilds` selections, each
    // adopted and crossfaded before the next.
    void measureBuilds (const juce::dsp::ProcessSpec& spec)
    {
        CabIrEngine spare;
        wire (spare);
        spare.prepare (spec);
        std::vector<float> silence ((size_t) setup.maxBlockSize, 0.0f);
        auto runBlocks = [&] (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                float* p = silence.data();
                juce::dsp::AudioBlock<float> b (&p, 1, silence.size());
                spare.processBlock (juce::dsp::ProcessContextReplacing<float> (b));
            }
        };

        double total = 0.0;
        for (int k = 0; k < timedBuilds; ++k)
        {
            if (useBuiltIns)
                spare.selectFactoryIr (k % 2 == 0 ? cabIndex[0] % (int) builtInCabIrs().size() + 1 : cabIndex[0]);
            else
                spare.selectUserIr (k % 2 + 1);
            const auto start = std::chrono::steady_clock::now();
            spare.serviceCommands();
            total += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            runBlocks (1 + (int) (0.006 * setup.sampleRate) / setup.maxBlockSize);
        }
        buildMs = total / timedBuilds;
    }

    Setup setup;
    int cabIndex[2] { 1, 7 };
    bool useBuiltIns = false;
    // Declared before the engines, which use them.
    std::mutex serviceLock;
    CabConvolverInput input;
    AmpCore::UserIRBank bank;
    std::unique_ptr<CabIrEngine> engines[2];
    juce::AudioBuffer<float> scratch;
    double buildMs = 0.0;
};
} // namespace

std::unique_ptr<Target> makeCabTarget (const Setup& setup) { return std::make_unique<CabTarget> (setup); }
} // namespace cli::bench
