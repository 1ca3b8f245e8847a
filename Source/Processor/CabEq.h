// CabEq: the processor's eight-band cab EQ with its high- and low-pass, run after the cab
// stage and before UNMUD. It reads its knobs through the processor's direct value
// references at a 64-sample control rate and crossfades its bypass. Everything is sized in
// prepare (message thread, no block running); process and the bypass update run on the
// audio thread without locks or allocation.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "DSP/Biquad.h"

#include <array>
#include <atomic>

class CabEq
{
public:
    static constexpr int numBands = 8;
    static constexpr int numStages = numBands + 2; // high-pass, bands 1..8, low-pass
    static constexpr int highPassStage = 0;
    static constexpr int lowPassStage = numStages - 1;
    static constexpr int controlChunk = 64;

    struct Band
    {
        float frequencyHz, baseQ, boostQ, cutQ;
    };
    static const std::array<Band, numBands>& bandTable();

    // The live parameter values the EQ reads (any may be null: a fallback is used) and the
    // processor's change flag, raised by parameterChanged on any thread and taken here on
    // the audio thread.
    struct Sources
    {
        std::atomic<float>* highPassHz = nullptr;   // "cabEqHPF"
        std::atomic<float>* lowPassHz = nullptr;    // "cabEqLPF"
        std::array<std::atomic<float>*, numBands> bandGainsDb {}; // "eq60" .. "eq8k"
        std::atomic<float>* bypass = nullptr;       // "cabEqBypass"
        std::atomic<float>* tabBypassCab = nullptr; // "tabBypassCab"
        std::atomic<bool>* changed = nullptr;       // the processor's cab EQ change flag
    };

    CabEq();

    void setSources (const Sources& s) noexcept { sources = s; }

    // Identity filters with cleared state, caches invalidated, ramps snapped to the current
    // values, bypass fade snapped to its target, change flag raised. Allocates the copies.
    void prepare (double sampleRate, int maximumBlockSize);
    // Clears every filter's state (processor release).
    void clearFilterStates() noexcept;

    // Once per block before the chains run: fade target 0 while "tabBypassCab" or
    // "cabEqBypass" is on, else 1.
    void updateBypassTarget() noexcept;

    // In place on channel 0 with the mono set, or channels 0 and 1 with the stereo set
    // when numChannels is 2. numSamples must not exceed the prepared block size.
    void process (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept;

    // Control-rate coefficient update for a chunk of n samples (takes the change flag).
    void updateCoefficients (int n) noexcept;

    // Inspection (tests, meters).
    const Biquad& stageFilter (int stage) const noexcept { return monoFilters[(size_t) stage]; }
    float designFrequencyForBand (int band) const noexcept;
    juce::uint64 getDesignCount() const noexcept { return designCount; }
    float getBypassFade() const noexcept { return bypassFade.getCurrentValue(); }
    bool isBypassFading() const noexcept { return bypassFade.isSmoothing(); }

private:
    using FilterSet = std::array<Biquad, numStages>;

    void runFilterSet (float* const* channels, int numChannels, int numSamples) noexcept;
    // The stages of updateCoefficients: a new rate snaps the ramps and owes every design;
    // moved knobs retarget their ramps; the passes and the bands are designed at the ramps'
    // values for the chunk.
    bool followRate (double fs, float hpf, float lpf) noexcept;
    bool retarget (float hpf, float lpf) noexcept;
    bool rampsMoving() const noexcept;
    bool designLags() const noexcept;
    void designPasses (int n, float fs, bool rateChanged) noexcept;
    void designBands (int n, double fs, bool rateChanged) noexcept;
    // The mono filter and both stereo filters of a stage take the same design.
    void setStageDesign (int stage, const std::array<float, 6>& design) noexcept;
    float readSource (std::atomic<float>* p, float fallback) const noexcept;
    bool bypassRequested() const noexcept;

    Sources sources;

    std::array<FilterSet, 2> stereoFilters;
    FilterSet monoFilters;

    juce::SmoothedValue<float> highPassRamp, lowPassRamp;
    std::array<juce::SmoothedValue<float>, numBands> bandRamps;
    std::array<float, numBands> bandTargets;
    float designedHighPass = -1.0f;
    float designedLowPass = -1.0f;
    std::array<float, numBands> designedGains;
    double designSampleRate = 0.0;

    juce::SmoothedValue<float> bypassFade;
    bool bypassFadeReady = false;

    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> dryCopy; // 2 channels x prepared block size
    juce::uint64 designCount = 0;
};
