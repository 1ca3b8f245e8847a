// The second half of the chain's amp section as one unit: the power amp's two valve voicings
// and their crossfade, the sag, the CRUNCH-only peaks, presence and depth, and the amp output
// trim. The chain runs the filter cascades between these steps (for both lanes of a
// dual-mono pair in one pass); the steps run on the audio thread (no lock, no allocation).
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/ChainContext.h"
#include "DSP/ChainUtilities.h"
#include "DSP/PeakFollower.h"

struct ParameterSnapshot;

class ChainPowerAmp
{
public:
    struct Settings
    {
        float master, sagAmount, cleanOutputDb, crunchOutputDb;
        bool sixL6; // the second valve voicing
        static Settings from (const ParameterSnapshot& s) noexcept;
    };

    explicit ChainPowerAmp (ChainContext& context) noexcept : ctx (context) {}

    void prepare (const juce::dsp::ProcessSpec& spec, int switchSteps);
    void reset() noexcept;

    // The first voicing in place, the second in the general buffer (before its filters).
    void voicings (float* x, int n, const Settings& s) noexcept;
    // Crossfades to the filtered second voicing.
    void blendVoicings (float* x, int n) noexcept;
    // One chain's sag, or the two of a dual-mono pair with their followers in one loop.
    static void sag (const UnitLanes<ChainPowerAmp>& units, int n, const Settings& s) noexcept;
    void designCrunchPeaks() noexcept;
    void designPresenceDepth() noexcept;
    void output (float* x, int n, const Settings& s) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    static constexpr float sagDepthDefault = 5.25f;

    void secondVoicing (float* second, int n, float d2) noexcept;
    void followSag (const Settings& s) noexcept;
    void applySag (float* x, const float* envelope, int n) noexcept;

    ChainContext& ctx;
    Ramp valveRamp;
    orv::PeakFollower sagFollower;
    Ramp sagDepthRamp, sagOnRamp;
    float sagDepth = sagDepthDefault;
    CachedDecibelGain ampOutput;
};
