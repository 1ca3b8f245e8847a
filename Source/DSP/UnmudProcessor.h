// UnmudProcessor: the "UNMUD" dynamic equaliser. A bell at 120 Hz is cut by as much as the
// band level exceeds a threshold (4:1, soft knee, at most 6 dB). The processor owns one unit
// per channel; prepare/reset run while no block runs, process on the audio thread.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "DSP/BiquadDesign.h"

#include <vector>

class UnmudProcessor
{
public:
    // Written by the processor before every block.
    struct Settings
    {
        float thresholdDb = -6.0f; // band level threshold
        float rangeDb = 6.0f;      // range; times amount gives the largest cut (at most 6 dB)
        float amount = 1.0f;       // 0 switches the cut off
        float link = 1.0f;         // on above 0.5: blend each channel's envelope towards the largest
        float kneeDb = 4.0f;       // width of the soft knee
    };

    struct ChannelState
    {
        orv::design::Normalised det { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // b0, b1, b2, a1, a2
        double detS1 = 0.0, detS2 = 0.0;
        orv::design::Normalised cut { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        double cutS1 = 0.0, cutS2 = 0.0;
        float designedCutDb; // NaN until the cut biquad has been designed
        ChannelState();
    };

    UnmudProcessor();

    void prepare (double sampleRate);
    void reset();
    bool isActive() const noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    Settings settings;
    // Minus the largest cut applied during the last processed block, or -1000 when none.
    float meterGainDb = -1000.0f;

    // Read-only views for meters and tests.
    float getSampleRate() const noexcept { return sampleRate; }
    float getBandFrequency() const noexcept;
    float getCurrentCutDb (int channel = 0) const noexcept;
    float getLargestCutDb() const noexcept { return largestCutDb; }

    static constexpr float noCutReading = -1000.0f;

private:
    void targetRamps() noexcept;
    float detect (float* const* data, int i, int numChannels) noexcept;
    float applyCut (float* const* data, int i, int numChannels, float blockLargestCut) noexcept;
    void updateControl() noexcept;
    void startGainRamps() noexcept;
    void advanceGainRamps() noexcept;
    void designBandFilter() noexcept;
    void updateCutFilters() noexcept;
    bool anyRampMoving() const noexcept;

    bool prepared = false;
    float sampleRate = 44100.0f;
    orv::design::Angle bandAngle;
    int channelCount = 0;

    float thresholdDb = -6.0f;
    float rangeDb = 6.0f;
    float amount = 1.0f;
    bool linkOn = true;
    float kneeDb = 4.0f;
    float linkBlend = 1.0f;

    float envelopeFloor = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float linkedEnvelope = 0.0f;
    float largestCutDb = 6.0f;

    std::vector<ChannelState> channels;
    std::vector<float> envelope, meterCutDb, currentCutDb, targetCutDb, cutStepDb;

    int gainRampSamplesRemaining = 0;
    int sampleCounter = 0;
    int controlInterval = 8;

    juce::SmoothedValue<float> linkRamp, thresholdRamp, rangeRamp, amountRamp, kneeRamp;
};
