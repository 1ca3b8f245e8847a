// The chain's two amp channels as units, each with its own settings slice: CLEAN (bright
// blend and switch, two volumes with their Pade shapers, the tone stack) and CRUNCH (tight
// switch, tone stack, the biased preamp with its envelope follower, the drive shaper and the
// level). The chain runs the filter cascades between these steps (for both lanes of a
// dual-mono pair in one pass); the steps run on the audio thread (no lock, no allocation).
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/ChainContext.h"
#include "DSP/ChainUtilities.h"
#include "DSP/PeakFollower.h"

struct ParameterSnapshot;

class CleanChannel
{
public:
    struct Settings
    {
        float vol1, vol2;
        bool bright;
        static Settings from (const ParameterSnapshot& s) noexcept;
    };

    explicit CleanChannel (ChainContext& context) noexcept : ctx (context) {}

    void prepare (const juce::dsp::ProcessSpec& spec, int mixSteps, int switchSteps);
    void reset() noexcept;

    // The 2200 Hz shelf comes in with Vol1: the chain runs it over the copy startBrightBlend
    // leaves in the general buffer, then brightBlend blends it in and leaves the copy the
    // bright switch's shelf runs on there.
    void startBrightBlend (const float* x, int n, const Settings& s) noexcept;
    void brightBlend (float* x, int n, const Settings& s) noexcept;
    // Blends the bright copy in, Vol1 and its shaper; redesigns the tone stack that moved.
    void volume (float* x, int n, const Settings& s) noexcept;
    void output (float* x, int n, const Settings& s) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    ChainContext& ctx;
    CachedDecibelGain vol1;
    Ramp blend; // follows Vol1 / 10
    bool blendInitialised = false;
    Ramp brightSwitch;
    CachedDecibelGain vol2, trim;
};

class CrunchChannel
{
public:
    struct Settings
    {
        float gain, bloom; // "Gain 1" and "Gain 2"
        bool djent;
        static Settings from (const ParameterSnapshot& s) noexcept;
    };

    explicit CrunchChannel (ChainContext& context) noexcept : ctx (context) {}

    void prepare (const juce::dsp::ProcessSpec& spec, int mixSteps, int switchSteps);
    void reset() noexcept;

    // Copies the block to the general buffer for the tight filter.
    void startTight (float* x, int n, const Settings& s) noexcept;
    // Blends the tight copy in; redesigns the tone stack that moved.
    void tone (float* x, int n) noexcept;
    void preamp (float* x, int n, const Settings& s) noexcept;
    void drive (float* x, int n, const Settings& s) noexcept;
    void output (float* x, int n, const Settings& s) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    ChainContext& ctx;
    Ramp tightRamp;
    CachedDecibelGain preampGain;
    Ramp driveBlend; // follows Gain / 10
    bool driveBlendInitialised = false;
    orv::PeakFollower follower;
    float smooth = 0.0f;
    CachedDecibelGain level;
};
