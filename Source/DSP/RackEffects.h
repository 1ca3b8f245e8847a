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
    // updateParameters, unit by unit.
    void updateReverb (const ParameterSnapshot& s, double fs) noexcept;
    void startReverb (double fs, float predelay, bool fadedOut) noexcept;
    void updateDelayTargets (const ParameterSnapshot& s, double fs, float smoothedTempoBpm) noexcept;
    void updateDelaySwitch (const ParameterSnapshot& s, double fs) noexcept;
    void updateChorus (const ParameterSnapshot& s) noexcept;
    void updateChorusPosition (bool post) noexcept;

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

// Length in beats of a delay division ("1/1" .. "1/32"); indices outside 0..13 are clamped.
double delayDivisionBeats (int index) noexcept;
