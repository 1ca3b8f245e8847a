// RackEffects: the effects rack at the end of the chain: delay, then the chorus before or
// after the reverb. It never reads parameters itself: updateParameters turns the rack
// fields of the processor's snapshot into unit targets, process runs the units that have
// something to do. prepare/reset run while no block runs; updateParameters and process run
// on the audio thread without locks or allocation.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/RackChorus.h"
#include "DSP/RackDelay.h"
#include "DSP/RackReverb.h"

struct ParameterSnapshot;

class RackEffects
{
public:
    RackEffects() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // smoothedTempoBpm: the tempo the synced delay follows, the processor's smoothed host
    // tempo for this host buffer (the snapshot's own tempo field is not read here, so a
    // refresh of the rack fields cannot replace the glide with the raw host tempo).
    void updateParameters (const ParameterSnapshot& snapshot, const juce::dsp::ProcessSpec& spec, float smoothedTempoBpm) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const juce::dsp::ProcessSpec& spec,
                  const ParameterSnapshot& snapshot) noexcept;

    // True while any unit still sounds (switched off units fade out first).
    bool anyUnitActive() const noexcept { return delay.isActive() || reverb.isActive() || chorus.isActive(); }

    double getTempo() const noexcept { return tempo; }
    const RackDelay& getDelay() const noexcept { return delay; }
    const RackReverb& getReverb() const noexcept { return reverb; }
    const RackChorus& getChorus() const noexcept { return chorus; }
    RackReverb& getReverb() noexcept { return reverb; }

private:
    double sampleRate = 44100.0;
    juce::uint32 maximumBlockSize = 0;
    bool wasDelayOn = false, wasReverbOn = false, wasChorusOn = false;
    bool previousModulationType = false, previousStereoMode = false;
    juce::int32 previousDivision = 0;
    bool wasSynced = false;
    double tempo = 120.0;

    RackDelay delay;
    RackReverb reverb;
    RackChorus chorus;
};

// ---- Routines shared by the rack's units --------------------------------------------------

// Advances a ramp over a block of numSamples and gives its values at the block's first and
// last samples; the units interpolate linearly between them.
void advanceRampOverBlock (juce::SmoothedValue<float>& ramp, int numSamples, float& first, float& last) noexcept;
// Equal-power gains: dry = cos(x pi/2), wet = sin(x pi/2) with x held to 0..1.
void equalPowerGains (float x, float& dryGain, float& wetGain) noexcept;
// Length in beats of a delay division ("1/1" .. "1/32"); indices outside 0..13 are clamped.
double delayDivisionBeats (int index) noexcept;

namespace rack
{
constexpr float halfPi = 1.5707964f;

// The whole number nearest to x, halves away from zero.
inline int nearest (double x) noexcept { return (int) std::round (x); }
// Fraction of the block at sample i: i / (n - 1), 0 for a block of one sample.
inline float blockFraction (int i, int n) noexcept { return n > 1 ? (float) i / (float) (n - 1) : 0.0f; }
inline float lerp (float first, float last, float t) noexcept { return first + (last - first) * t; }
// A ramp at rest at value: current = target, no steps left.
inline void setRampAt (juce::SmoothedValue<float>& ramp, float value) noexcept { ramp.setCurrentAndTargetValue (value); }
inline float clampf (float x, float lo, float hi) noexcept { return x < lo ? lo : (hi < x ? hi : x); }
// Filter corners stay below Nyquist at low sample rates (a state-variable filter tuned
// above it is unstable, a biquad lands on the mirrored frequency).
inline float belowNyquist (float hz, double sampleRate) noexcept { return std::fmin (hz, 0.45f * (float) sampleRate); }
} // namespace rack
