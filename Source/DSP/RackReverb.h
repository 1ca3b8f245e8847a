// RackReverb: the rack's reverb. A stereo predelay feeds a main core that follows the decay
// control and a tail core that adds a long dark bloom; their sum is shaped by a high- and a
// low-pass that move with the decay and mixed with the dry signal. A core that produces a
// non-finite sample is reset and muted for 0.9 s. prepare/reset run while no block runs;
// process on the audio thread.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/FdnReverbCore.h"
#include "DSP/FractionalDelayLine.h"
#include "DSP/RackRamps.h"
#include "DSP/TptLowPass.h"

#include <array>

class RackReverb
{
public:
    RackReverb();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::ProcessContextReplacing<float>& context, double fs) noexcept;
    bool isActive() const noexcept;

    // False when the cores could not be given their memory at the prepared rate: the unit
    // then passes its input through.
    bool isAvailable() const noexcept { return available; }

    // Output level of the main core by its decay time in seconds.
    static float decayOutputLevelDb (float decaySeconds) noexcept;
    // Tail core decay time for a tail amount 0..1: 1.2 to 6 s.
    static float tailSeconds (float tail) noexcept;

    const FdnReverbParams& getMainParams() const noexcept { return mainParams; }
    const FdnReverbParams& getTailParams() const noexcept { return tailParams; }
    bool isTailRunning() const noexcept { return tailCoreLive; }
    int getMainRecovery() const noexcept { return mainRecovery; }
    float getActivePredelaySamples() const noexcept { return activePredelay; }

    // Test seam: the next processed block treats that core's output as non-finite, the
    // way a core fault would arrive.
    void injectCoreFault (bool tailCore) noexcept { (tailCore ? injectTailFault : injectMainFault) = true; }

private:
    friend class RackEffects;
    using PredelayLine = orv::FractionalDelayLine<orv::Interpolation::lagrange3rd>;

    // Each ramp's value at the block's first and last sample.
    struct BlockRamps
    {
        float power[2], mix[2], wetFade[2], send[2], highPass[2], lowPass[2], predelay[2], decay[2], tail[2],
            tailSend[2], tailReturn[2], mainGain[2], tailGain[2];
    };
    struct CoreFaultState
    {
        std::array<float, 2>& lastGood;
        int& recovery;
        juce::SmoothedValue<float>& gain;
        bool inject;
    };

    void copyInputToOutput (const juce::dsp::ProcessContextReplacing<float>& context, int firstChannel = 0) noexcept;
    void advanceRecovery (int n) noexcept;
    BlockRamps advanceRamps (int n) noexcept;
    void writeSend (const juce::dsp::AudioBlock<const float>& in, int n, const BlockRamps& r) noexcept;
    void startPredelayFade (float lineMaximum) noexcept;
    void runPredelay (int n, float lineMaximum) noexcept;
    bool predelayRun (int start, int len, float lineMaximum) noexcept;
    void predelaySample (int i, float lineMaximum) noexcept;
    void voiceMainCore (float decayAverage) noexcept;
    void prepareTailCore (int n, const BlockRamps& r) noexcept;
    void runCore (FdnReverbCore& core, juce::AudioBuffer<float>& buffer, int n, CoreFaultState fault,
                  const float* gainFirstLast, double fs) noexcept;
    void runTailCore (int n, const BlockRamps& r, double fs) noexcept;
    void sumReturns (int n, const BlockRamps& r) noexcept;
    void runTone (int n, float decayAverage, const BlockRamps& r) noexcept;
    void mixInto (const juce::dsp::AudioBlock<float>& out, int n, int N, const BlockRamps& r) noexcept;
    void tuneFilters (float decay, float highPassHz, float lowPassHz) noexcept;
    void filterRange (int start, int length) noexcept;
    int sanitiseCoreOutput (juce::AudioBuffer<float>& buffer, int n, std::array<float, 2>& lastGood,
                            const float* gainFirstLast, bool injectFault) noexcept;

    int maximumBlockSize = 0, preparedChannels = 0;
    juce::AudioBuffer<float> sendBuffer, dryBuffer, tailSendBuffer;
    PredelayLine predelayLineA, predelayLineB;
    FdnReverbCore mainCore, tailCore;
    FdnReverbParams mainParams, tailParams;

    juce::SmoothedValue<float> tail, tailSend, tailReturn;
    float cachedDecay = -1.0f, cachedTail = -1.0f;
    std::array<orv::TptHighPass, 2> highPass;
    std::array<orv::TptLowPass, 2> lowPass;
    juce::SmoothedValue<float> power, send, mix, wetFade, highPassHz, lowPassHz, predelayMsRamp;
    float predelayMs = 22.0f;

    float activePredelay = 0, targetPredelay = 0, predelayFrom = 0, predelayTo = 0;
    int predelayFadeLength = 1, predelayFadeCounter = 0;
    int predelayCooldownLength = 1, predelayCooldown = 0;
    bool lineAActive = true;
    float lineADelay = 0, lineBDelay = 0;

    juce::SmoothedValue<float> decay;
    bool tailRunning = false, tailCoreLive = false;
    float cachedHighPassHz = -1.0f, cachedLowPassHz = -1.0f;
    juce::SmoothedValue<float> mainGain, tailGain;
    std::array<float, 2> lastGoodMain {}, lastGoodTail {};
    int recoveryHold = 1, mainRecovery = 0, tailRecovery = 0;
    int holdSamples = 0;
    int channelCount = 0;
    bool offPending = false;

    bool available = true;
    double sampleRate = 44100.0;
    bool injectMainFault = false, injectTailFault = false;
    rack::EqualPowerMix equalPower;
};
