// RackChorus: the rack's stereo chorus, one fully wet chorus voice per channel with
// slightly different settings, a soft high shelf, a small right-channel offset and an
// equal-power mix. The rack switches it on and off and moves it before or after the reverb.
// prepare/reset run while no block runs; process on the audio thread.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/Biquad.h"
#include "DSP/FractionalDelayLine.h"
#include "DSP/RackRamps.h"

#include <array>

// One chorus voice on one channel: a sine LFO sweeping a linear-interpolated delay line with
// feedback, then a dry/wet mix. Sample for sample the arithmetic of JUCE's dsp::Chorus (its
// oscillator's phase wrap, the delay line's positions, the ramps of depth, feedback and mix),
// run a sub-block at a time while the delay reaches back past the sub-block.
// prepare on the preparing thread; the rest on the audio thread.
class RackChorusVoice
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    void setRate (float hz) noexcept;
    void setDepth (float amount) noexcept;
    void setCentreDelay (float ms) noexcept;
    void setFeedback (float amount) noexcept;
    void setMix (float wetProportion) noexcept;
    // in and out may be the same block.
    void process (const float* in, float* out, int n) noexcept;
    void process (float* x, int n) noexcept { process (x, x, n); }

    static constexpr int subBlock = 32;

private:
    void update() noexcept;
    void modulationTimes (float* times, int n) noexcept;
    void advancePhase (float* out, int n) noexcept;
    void feedBackAndPush (const float* dry, const float* wet, int n) noexcept;
    void runSampleBySample (const float* dry, const float* times, float* wet, int n) noexcept;
    void mixWet (float* x, const float* dry, const float* wet, int n) noexcept;
    bool delayReachesPast (const float* times, int n) const noexcept;

    orv::FractionalDelayLine<orv::Interpolation::linear> line;
    juce::SmoothedValue<float> frequency, oscVolume, feedbackVolume, dryVolume, wetVolume;
    double sampleRate = 44100.0;
    float oscSampleRate = 44100.0f, phase = 0.0f, lastOutput = 0.0f;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
};

class RackChorus
{
public:
    RackChorus();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void setControls (float rate, float depth, float mix) noexcept;
    void startWait() noexcept;
    void applyPendingPosition() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    bool isActive() const noexcept;

    // Position switch state, driven by the rack (false = "Pre", before the reverb).
    bool getPosition() const noexcept { return position; }
    bool isSwitchPending() const noexcept { return switchPending; }
    bool isRestartPending() const noexcept { return restartPending; }
    float getPositionFade() const noexcept { return positionFade.getCurrentValue(); }
    bool isWaiting() const noexcept { return waiting; }
    float getSpreadTarget() const noexcept { return spread.getTargetValue(); }

    // The voice settings derived from the rate and depth controls (left voice, right voice).
    struct VoiceSettings
    {
        float leftRate, leftDepth, rightRate, rightDepth;
    };
    static VoiceSettings voiceSettingsFor (float rate, float depth) noexcept;

    static constexpr float centreDelayDefaultMs = 25.0f;

private:
    friend class RackEffects;

    // A block's ramps, at its first and last samples.
    struct BlockRamps
    {
        float power[2], mix[2], fade[2], rate[2], depth[2], spread[2];
    };

    void startDueFades (int n) noexcept;
    BlockRamps advanceRamps (int n) noexcept;
    void updateSpread (int channels, int inputChannels, int n) noexcept;
    void updateVoices (const BlockRamps& r) noexcept;
    void renderWet (int n, const BlockRamps& r) noexcept;
    void offsetRight (int n, const BlockRamps& r) noexcept;
    void mixInto (const juce::dsp::AudioBlock<float>& out, int channels, int n, const BlockRamps& r) noexcept;
    void mixGains (int from, int length, int n, const BlockRamps& r, float* dryGain, float* wetGain) noexcept;

    juce::uint32 maximumBlockSize = 0;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> dryBuffer, wetBuffer;
    std::array<Biquad, 2> shelf;
    RackChorusVoice voiceLeft, voiceRight;
    orv::FractionalDelayLine<orv::Interpolation::linear> offsetLine;

    juce::SmoothedValue<float> rate, depth, mix, power, positionFade, spread;

    juce::int32 restartCounter = 0;
    bool restartPending = false;

    float centreDelayMs = centreDelayDefaultMs;
    float feedback = 0.25f;
    float mixSetting = 0.5f;

    float lastLeftRate = -1.0f, lastLeftDepth = -1.0f, lastCentreDelay = -1.0f, lastFeedback = -2.0f;

    bool position = false, switchPending = false, pendingPosition = false, positionInitialised = false;
    bool offResetPending = false, onLatch = false, waiting = false;
    juce::int32 waitCounter = 0;
    bool mixActive = false;

    rack::EqualPowerMix equalPower;
};
