// RackChorus: the rack's stereo chorus, one fully wet JUCE chorus voice per channel with
// slightly different settings, a soft high shelf, a small right-channel offset and an
// equal-power mix. The rack switches it on and off and moves it before or after the reverb.
// prepare/reset run while no block runs; process on the audio thread.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/Biquad.h"
#include "DSP/FractionalDelayLine.h"

#include <array>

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

    juce::uint32 maximumBlockSize = 0;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> dryBuffer, wetBuffer;
    std::array<Biquad, 2> shelf;
    juce::dsp::Chorus<float> voiceLeft, voiceRight;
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

    float lastMixValue = -1.0f, mixDryGain = 1.0f, mixWetGain = 0.0f;
};
