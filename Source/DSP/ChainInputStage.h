// The chain's input stage as a unit: the input gain (3 dB hotter into CRUNCH) and the mix
// between the 40 Hz and the 180 Hz input high-pass that follows the amp's HPF switch. The
// chain runs both high-passes between these steps (for both lanes of a dual-mono pair in one
// pass); the steps run on the audio thread (no lock, no allocation).
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/ChainContext.h"
#include "DSP/ChainUtilities.h"

struct ParameterSnapshot;

class ChainInputStage
{
public:
    struct Settings
    {
        float gainDb;
        bool highPass; // the amp's HPF switch: 180 Hz instead of 40 Hz
        static Settings from (const ParameterSnapshot& s) noexcept;
    };

    explicit ChainInputStage (ChainContext& context) noexcept : ctx (context) {}

    void prepare (const juce::dsp::ProcessSpec& spec, int switchSteps);
    void reset() noexcept;

    // The gain in place, then a copy in the second buffer for the 180 Hz high-pass.
    void gain (float* x, int n, const Settings& s) noexcept;
    // Blends the 180 Hz copy in.
    void mix (float* x, int n) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    ChainContext& ctx;
    CachedDecibelGain inputGain;
    Ramp hpfMix;
};
