// bench targets of the effects rack: `rack` runs the rack with the switches as set (all off
// by default, which measures idle units), `delay`, `reverb` and `chorus` switch that unit on
// alone. The rack is driven as the processor drives it: stereo, parameters pushed before
// each block while a unit sounds.
#include "CmdBench.h"

#include "DSP/RackEffects.h"

#include <string>

namespace cli::bench
{
namespace
{
// The three single-unit values force the switches in the RackTarget constructor, while asSet
// leaves them as the processor had them.
enum class Units
{
    asSet,
    delayOnly,
    reverbOnly,
    chorusOnly
};

// Copies the processor's parameters once, at construction, and works from that copy afterwards.
// The processor pointer is not used again, so settings must be applied before the target is made.
class RackTarget : public Target
{
public:
    RackTarget (const Setup& s, Units u) : setup (s), units (u)
    {
        setup.processor->readParameterSnapshot();
        snapshot = setup.processor->getSnapshot();
        if (units != Units::asSet)
        {
            // Each comparison sets one switch and clears the others: delayOnly gives true, false,
            // false. The other values in the snapshot stay as the processor reported them.
            snapshot.delayRackOn = units == Units::delayOnly;
            snapshot.reverbRackOn = units == Units::reverbOnly;
            snapshot.chorusRackOn = units == Units::chorusOnly;
        }
    }

    int numChannels() const override { return 2; }
    bool usesLayout() const override { return false; }

    void prepare (int) override
    {
        spec = { setup.sampleRate, (juce::uint32) setup.maxBlockSize, 2 };
        // A new rack for each pass keeps tails and other state of an earlier run out of the
        // figures.
        rack = std::make_unique<RackEffects>();
        rack->prepare (spec);
        rack->reset();
        rack->updateParameters (snapshot, spec, snapshot.tempoBpm);
    }

    void process (juce::AudioBuffer<float>& block, int numSamples) override
    {
        float* x[2] = { block.getWritePointer (0), block.getWritePointer (1) };
        // With maxBlockSize 512, a call of 1000 samples goes through as pieces of 512 and 488, so
        // the rack is not handed more than it was prepared for.
        for (int start = 0; start < numSamples; start += setup.maxBlockSize)
        {
            const int n = juce::jmin (setup.maxBlockSize, numSamples - start);
            // With all switches off and no unit active the push is skipped, so the idle figure
            // leaves out its cost.
            if (snapshot.delayRackOn || snapshot.reverbRackOn || snapshot.chorusRackOn || rack->anyUnitActive())
                rack->updateParameters (snapshot, spec, snapshot.tempoBpm);
            // The AudioBlock refers to this pointer array, so the array has to live until process
            // returns.
            float* piece[2] = { x[0] + start, x[1] + start };
            juce::dsp::AudioBlock<float> audio (piece, 2, (size_t) n);
            rack->process (juce::dsp::ProcessContextReplacing<float> (audio), spec, snapshot);
        }
    }

    void printExtraKeys (std::ostream& out) override
    {
        // Builds a comma-separated list: delay and chorus on gives "delay,chorus", and no unit on
        // prints "none".
        std::string on;
        for (auto [name, sw] : { std::pair { "delay", snapshot.delayRackOn }, { "reverb", snapshot.reverbRackOn },
                                 { "chorus", snapshot.chorusRackOn } })
            if (sw)
                on += (on.empty() ? "" : ",") + std::string (name);
        out << "units_on: " << (on.empty() ? "none" : on) << "\n";
    }

private:
    Setup setup;
    Units units;
    ParameterSnapshot snapshot;
    juce::dsp::ProcessSpec spec {};
    std::unique_ptr<RackEffects> rack;
};
} // namespace

std::unique_ptr<Target> makeRackTarget (const Setup& s) { return std::make_unique<RackTarget> (s, Units::asSet); }
std::unique_ptr<Target> makeDelayTarget (const Setup& s) { return std::make_unique<RackTarget> (s, Units::delayOnly); }
std::unique_ptr<Target> makeReverbTarget (const Setup& s) { return std::make_unique<RackTarget> (s, Units::reverbOnly); }
std::unique_ptr<Target> makeChorusTarget (const Setup& s) { return std::make_unique<RackTarget> (s, Units::chorusOnly); }
} // namespace cli::bench
