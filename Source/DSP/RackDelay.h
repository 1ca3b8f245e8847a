// RackDelay: the rack's stereo tape-style echo (20..2000 ms, free or tempo-synced),
// with a saturating high-passed feedback path, read-position modulation, stereo spread,
// a tone filter, a limiter and an equal-power mix. Discrete changes (division, modulation
// type, stereo mode) crossfade between two read positions. The rack sets its targets;
// prepare/reset run while no block runs, process on the audio thread.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/Biquad.h"
#include "DSP/FractionalDelayLine.h"
#include "DSP/RackRamps.h"
#include "DSP/TptLowPass.h"

#include <array>

enum class DelayJumpKind
{
    division = 0,
    modulation = 1,
    stereo = 2
};

class RackDelay
{
public:
    RackDelay();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void clearState() noexcept;
    void requestJump (float position, DelayJumpKind kind) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context, double fs, bool modulationType,
                  bool stereoMode) noexcept;
    bool isActive() const noexcept;

    struct FrameParameters
    {
        float md = 0, A = 0, B = 0, k3 = 1, rightPhaseOffset = 0, minPosition = 4, maxPosition = 5;
        float incLeft = 0, incRight = 0, depthLeft = 0, depthRight = 0, wander = 0;
        float lower = 4, upper = 5, centre = 4, clampedFeedback = 0, feedbackGain = 0, drive = 1;
    };
    struct BlockRamps
    {
        float feedback[2], modDepth[2], timeMs[2], stereoAmount[2], sweep[2], lfoRate[2];
    };
    FrameParameters computeFrameParameters (const BlockRamps& r, double fs, float t) const noexcept;

    // Inspection for the rack's activity test and for tests.
    float getTimeTargetMs() const noexcept { return timeMs.getTargetValue(); }
    bool isCrossfading() const noexcept { return crossfadeCounter > 0; }
    bool isJumpPending() const noexcept { return jumpPending; }
    int getHoldSamples() const noexcept { return holdSamples; }

private:
    friend class RackEffects;
    using MainLine = orv::FractionalDelayLine<orv::Interpolation::lagrange3rd>;
    using HaasLine = orv::FractionalDelayLine<orv::Interpolation::linear>;

    // The block runs in sub-blocks of up to this many samples, stage by stage: every echo
    // reads further back than that, so a stage's reads never wait for its own writes.
    static constexpr int subBlockLength = 32;
    using Lane = std::array<float, subBlockLength>;

    // What a block's samples share: its ramps' end values and its channels.
    struct BlockInputs
    {
        BlockRamps ramps;
        bool constant;
        FrameParameters first;
        float haas[2], enable[2], fade[2], mix[2], power[2];
        const float* in[2];
        float* out[2];
        int n, channels;
        double fs;
    };

    // One sub-block's planned samples: inputs, read positions and gains, then the stages'
    // results.
    struct Frames
    {
        std::array<Lane, 2> x, position, oldPosition, y, yOld, tap;
        std::array<Lane, 2> highPassed, filtered; // the taps through the feedback's high-passes, the tone filters
        Lane oldGain, newGain, feedbackGain, drive, feedbackScale, fade, duck, mute, haas, power, dryGain, wetGain;
        Lane syncDip, divisionDip, k3;
        std::array<bool, subBlockLength> crossfading, divisionJump, darkTone;
        bool readsWithin = false; // a read position reaches back into the sub-block itself

        // The modulation's phases (wander 1 and 2, left and right LFO, the right LFO shifted
        // by its offset) and what scales them.
        struct Modulation
        {
            std::array<Lane, 5> angle;
            std::array<Lane, 2> depth;
            Lane wander, stereoAmount, maxPosition, base, crossfadeStart, crossfadeEnd;
            std::array<Lane, 5> sine; // of the angles
            Lane rightLfo;            // the right LFO between its own phase and the shifted one
        } modulation;
    };

    // The read position's glide for one sample.
    struct ReadStep
    {
        bool crossfading;
        float oldGain, newGain, base;
    };

    void resetPhases() noexcept;
    void setToneCutoff (int channel, float cutoff) noexcept;
    void updateFeedbackHighPass (double fs) noexcept;
    void runSubBlock (const BlockInputs& b, int start, int count) noexcept;
    int planFrames (const BlockInputs& b, int start, int count) noexcept;
    int planChangingFrames (const BlockInputs& b, int start, int count) noexcept;
    bool plansSteadily (const BlockInputs& b) const noexcept;
    int planSteadyFrames (const BlockInputs& b, int count) noexcept;
    bool nextFrameIsDivisionJump() const noexcept;
    void planFrame (const BlockInputs& b, int i, int k) noexcept;
    void planLanes (const BlockInputs& b, int start, int count) noexcept;
    void planMixGains (const Lane& mix, int count) noexcept;
    ReadStep stepReadPosition (const FrameParameters& F, double fs) noexcept;
    void startJump (const FrameParameters& F, double fs) noexcept;
    void planModulation (const FrameParameters& F, int channels, int from, int count, const ReadStep& r) noexcept;
    template <bool Stereo>
    void advancePhases (const FrameParameters& F, int from, int to) noexcept;
    void modulatePositions (int channels, int count) noexcept;
    void positionsAround (int c, int count, const Lane& lfo) noexcept;
    void endFrame (bool crossfading, bool divisionJump, double fs) noexcept;
    void readTaps (int c, int from, int to) noexcept;
    void runHaas (int count) noexcept;
    void feedBack (int channels, int from, int to) noexcept;
    void highPassFeedback (int channels, int from, int to) noexcept;
    void filterTaps (int channels, int count, bool withFeedback) noexcept;
    template <int Channels, bool Tone, bool Feedback>
    void filterRun (int from, int to) noexcept;
    void shapeAndMix (const BlockInputs& b, int start, int count) noexcept;
    void shapeWet (int channels, int count, std::array<Lane, 2>& x) noexcept;
    void noteFirstWet (int channels, int count, const std::array<Lane, 2>& x) noexcept;
    void waitForZero (int c, float filtered, float& wet) noexcept;
    void limit (int channels, int count, const std::array<Lane, 2>& wet, const std::array<Lane, 2>& gain,
                std::array<Lane, 2>& out) noexcept;

    int maximumBlockSize = 0;
    MainLine lineLeft, lineRight;
    std::array<Biquad, 2> feedbackHighPass;
    HaasLine haasLine;
    std::array<orv::TptLowPass, 2> toneFilter;
    std::array<float, 2> toneCutoff { 7000.0f, 7000.0f };
    juce::AudioBuffer<float> dryBuffer;
    std::array<float, 2> lfoPhase {};
    std::array<float, 2> wanderPhase {};

    juce::SmoothedValue<float> timeMs, power, mix, feedback, level, modDepth, wetFade, sweepDuck, syncDip, divisionDip,
        divisionMute, stereoAmount, lfoRate, sweep, haasMix, feedbackEnable;

    bool synced = false, previousStereoMode = false;
    int previousChannelCount = 0;
    bool on = false;
    int holdSamples = 0;
    bool offFadePending = false, firstWetPending = false;

    float basePosition = 0, clampedBase = 0, targetPosition = 0, crossfadeStart = 0, crossfadeEnd = 0;
    int crossfadeLength = 1, crossfadeCounter = 0;
    int cooldown = 0, cooldownExtra = 1;

    bool jumpPending = false;
    float pendingPosition = 0;
    DelayJumpKind pendingKind = DelayJumpKind::division, activeKind = DelayJumpKind::division;
    bool activeKindSet = false;

    int darkToneCounter = 0;
    int duckHoldCounter = 0, duckHoldLength = 1;

    float sweepDuckLevel = 0.6309573f, syncDipLevel = 0.7079458f, divisionDipLevel = 0.7079458f;
    float wanderIncrement1 = 0, wanderIncrement2 = 0;

    std::array<bool, 2> waitingForZero {};
    std::array<int, 2> waitCounter {};
    std::array<float, 2> previousWet {};

    double sampleRate = 44100.0;
    double highPassCacheRate = 0.0;
    float highPassCacheCutoff = 0.0f;

    float ceiling = 0.99884937f, release = 0.0f;
    std::array<float, 2> limiterGain { 1.0f, 1.0f };

    rack::EqualPowerMix equalPower;

    Frames frames {}; // zeroed: some passes run through the last group of four planned samples
};
