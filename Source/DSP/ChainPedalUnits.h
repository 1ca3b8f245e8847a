// The chain's three pedals, each its own unit with its own settings slice: SNAPPER (a
// compressor with a tanh output), ELEGANTE (a soft overdrive with tone filters) and MORSO
// (two fuzz voices with a crossfade between them). The chain runs each inside its on/off mix
// frame. process runs on the audio thread (no lock, no allocation); prepare and reset while
// no block is processed.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/ChainContext.h"
#include "DSP/ChainUtilities.h"
#include "DSP/PeakFollower.h"

struct ParameterSnapshot;

class SnapperPedal
{
public:
    struct Settings
    {
        float sensitivity, snap, output;
        static Settings from (const ParameterSnapshot& s) noexcept;
    };

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Audio thread, at each synchronisation: the detector's times follow the Snap knob.
    void setTimes (float snap) noexcept;
    void process (float* x, int n, const Settings& s) noexcept;

private:
    orv::PeakFollower detector;
    CachedDecibelGain makeup, output;
};

class ElegantePedal
{
public:
    struct Settings
    {
        float drive, tone, bite, level;
        static Settings from (const ParameterSnapshot& s) noexcept;
    };

    explicit ElegantePedal (ChainContext& context) noexcept : ctx (context) {}

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Audio thread: redesigns the knob-driven filters that moved.
    void design (const Settings& s) noexcept;
    // One chain's pedal, or the two of a dual-mono pair together.
    static void process (const UnitLanes<ElegantePedal>& pedals, int n, const Settings& s) noexcept;

private:
    ChainContext& ctx;
    CachedDecibelGain drive, trim, level;
};

class MorsoPedal
{
public:
    struct Settings
    {
        float drive, level;
        bool mode1; // the pedal's type switch
        static Settings from (const ParameterSnapshot& s) noexcept;
    };

    struct View
    {
        bool currentMode, switching, fromMode, toMode;
        float fade;
    };

    explicit MorsoPedal (ChainContext& context) noexcept : ctx (context) {}

    void prepare (const juce::dsp::ProcessSpec& spec, int fadeSteps);
    void reset() noexcept;
    // The drive last applied to the filters is forgotten: the next block redesigns them.
    void invalidate() noexcept { lastDrive = -1000.0f; }
    // One chain's pedal, or the two of a dual-mono pair together.
    static void process (const UnitLanes<MorsoPedal>& pedals, int n, const Settings& s) noexcept;

    View getState() const noexcept { return { currentMode, switching, fromMode, toMode, fade.getCurrentValue() }; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void followMode (const Settings& s) noexcept;
    void designMode1 (float drive) noexcept;
    void clearMode (bool mode) noexcept;
    using Lanes = UnitLanes<MorsoPedal>;
    enum class Voices
    {
        perSample, // a fade between the modes or a drive ramp
        mode0,     // steady
        mode1,     // steady
    };
    Voices voices() const noexcept;
    static void runVoices (const Lanes& pedals, int n) noexcept;
    static void runMode0 (const Lanes& pedals, int n) noexcept;
    static void runMode1 (const Lanes& pedals, int n) noexcept;
    void runVoicesPerSample (float* x, int n) noexcept;
    void snapFilters() noexcept;
    void finishFade() noexcept;

    ChainContext& ctx;
    CachedDecibelGain level;
    float slew = 0.0f;
    float output1 = 1.0f, output0 = 1.0f;
    float requestedDrive = 0.0f;
    bool requestedMode = false, currentMode = false, switching = false;
    bool fromMode = false, toMode = false;
    Ramp drive, fade;
    float lastDrive = -1000.0f;
};
