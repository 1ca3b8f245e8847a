// FdnReverbCore: the reverb engine of the rack reverb. One long recirculating loop line read
// at many taps, split into a high and a low band with their own decay gains, three loop
// allpasses (two modulated), a diffused input, a slower tail line, early reflections and a
// stereo output stage. prepare allocates (no block running); everything else runs on the
// audio thread without locks or allocation.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// Field list: name and default. Times in ms, decay times in seconds.
#define ORV_FDN_PARAMS(X)                                                                          \
    X (decay, 0.68f) X (damping, 0.3f) X (wetGain, 1.0f) X (dryGain, 0.0f) X (width, 1.8f)         \
    X (earlyTrim, 0.5f) X (diffusion, 0.72f) X (loopDiffusion, 1.0f) X (modRate, 0.23f)            \
    X (modDepth, 0.6f) X (bassMultiplier, 1.6f) X (crossover, 0.34f) X (inputBrightness, 0.62f)    \
    X (highDamping, 0.54f) X (density, 0.5f) X (seed, 1.0f) X (decayMinSeconds, 0.1f)              \
    X (decayMidSeconds, 3.0f) X (decayMaxSeconds, 10.0f) X (loopGainMin, 0.0f)                     \
    X (loopGainMax, 0.85f) X (inputBandwidth, 0.8f) X (inputAllpass1Ms, 3.15f)                     \
    X (inputAllpass1Coef, 0.74f) X (inputAllpass2Ms, 5.55f) X (inputAllpass2Coef, 0.71f)           \
    X (inputAllpass3Ms, 8.25f) X (inputAllpass3Coef, 0.62f) X (loopDelayMs, 57.0f)                 \
    X (outputTap1Ms, 57.0f) X (outputTap2Ms, 127.0f) X (outputTap3Ms, 88.0f)                       \
    X (outputTap4Ms, 151.0f) X (loopAllpass1Ms, 36.5f) X (loopAllpass1Coef, -0.67f)                \
    X (loopAllpass2Ms, 30.0f) X (loopAllpass2Coef, 0.56f) X (loopAllpass3Ms, 73.0f)                \
    X (loopAllpass3Coef, -0.3f) X (loopAllpass1ModScale, 1.0556f) X (loopAllpass3ModScale, 0.6667f) \
    X (sideAllpass1Ms, 2.25f) X (sideAllpass1Coef, 0.44f) X (sideAllpass2Ms, 1.2f)                 \
    X (sideAllpass2Coef, 0.31f) X (sideAllpass3Ms, 4.1f) X (sideAllpass3Coef, 0.27f)               \
    X (earlyTap1Ms, 1.75f) X (earlyTap2Ms, 3.95f) X (earlyTap3Ms, 6.4f) X (earlyTap4Ms, 8.9f)      \
    X (earlyTap5Ms, 12.4f) X (diffuseLevelOffset, 0.24f) X (earlyTap1Gain, 0.56f)                  \
    X (earlyTap2Gain, 0.38f) X (earlyTap3Gain, 0.27f) X (earlyTap4Gain, 0.21f)                     \
    X (earlyTap5Gain, 0.14f) X (earlyTap4RightGain, -0.3f) X (echoTap1Ms, 29.0f)                   \
    X (echoTap2Ms, 47.5f) X (echoTap1Gain, 0.12f) X (echoTap2Gain, 0.07f)                          \
    X (echoTap2Polarity, -0.25f) X (echoLevelOffset, 1.0f) X (echoWidth, 0.08f)                    \
    X (sideLowpassOffset, 0.15f) X (outputLowpassOffset, 0.1f) X (presence, 1.0f)                  \
    X (inputGain, 1.3f) X (tailSend, 0.9f) X (tailReturn, 0.34f) X (tailDecayMaxSeconds, 10.0f)    \
    X (tailDamping, 0.18f) X (tailDelayMs, 230.0f) X (tailDiffusion, 1.0f) X (levelDb, 0.0f)

// The settings block of one core; compared value by value before it is applied.
struct FdnReverbParams
{
#define ORV_FDN_FIELD(name, value) float name = value;
    ORV_FDN_PARAMS (ORV_FDN_FIELD)
#undef ORV_FDN_FIELD

    static constexpr int numFields = 77;

    // Every field compares equal by ordered comparison; a NaN anywhere makes the blocks differ.
    bool equals (const FdnReverbParams& other) const noexcept;
};

// The value on a logarithmic taper through minimum at 0, middle at 0.5 and maximum at 1
// (minimum floored at 0.025). Used for the reverb's decay times and the tail length.
float mapLogTaper (float position, float minimum, float middle, float maximum) noexcept;
// The inverse of mapLogTaper: the position 0..1 at which it gives value.
float logTaperMap (float value, float minimum, float middle, float maximum) noexcept;
// Coefficient of a one-pole low-pass at f Hz (20..20000), held to 0.001..0.999.
float onePoleCoefficient (float frequency, float sampleRate) noexcept;

// A circular line with a wrapping write index; allpass lines also carry a delay and a
// coefficient.
struct FdnDelayLine
{
    std::vector<float> buffer;
    int length = 0;
    int writeIndex = 0;
    float delay = 1.0f;
    float coefficient = 0.0f;

    void allocate (int n); // frees the old buffer; n zeroed samples; write index 0
    void clear() noexcept;
    // Same effect as clear() for a line that is never read further back than maxDelay
    // samples: after the write index returns to 0, reads that wrap land in the last
    // maxDelay samples, which are zeroed; everything older is overwritten before any read
    // reaches it. Keeps a reset of the long lines cheap on the audio thread.
    void clearForReadsUpTo (int maxDelay) noexcept;
};

// Four allpass stages in series whose outputs are summed with weights.
struct FdnDiffuser4
{
    std::array<float, 4> weights {};
    std::array<std::vector<float>, 4> buffers;
    std::array<float, 4> coefficients {};
    std::array<float, 4> delays {};
    std::array<float, 4> signs {};
    std::array<int, 4> writeIndices {};
    double sampleRate = 44100.0;

    void prepare (double fs, bool variant);
    void updateDecay (float decaySeconds) noexcept;
    void reset() noexcept;
    float process (float x) noexcept;
    // process for n (up to 32) samples: the same outputs.
    void processBlock (const float* x, float* out, int n) noexcept;
};

// Three allpass stages in series followed by a one-pole low-pass at 9 kHz.
struct FdnDiffuser3
{
    std::array<std::vector<float>, 3> buffers;
    std::array<float, 3> coefficients {};
    std::array<int, 3> writeIndices {};
    float lowpassCoefficient = 0.0f;
    float lowpassState = 0.0f;

    void prepare (double fs, bool variant);
    void reset() noexcept;
    float process (float x) noexcept;
    // process for each of n (up to 32) samples in place: the same outputs.
    void processBlock (float* x, int n) noexcept;
    // processBlock of two diffusers over their own samples, run together.
    static void processPair (FdnDiffuser3& left, FdnDiffuser3& right, float* l, float* r, int n) noexcept;

private:
    void runStages (float* x, int n) noexcept;
};

class FdnReverbCore
{
public:
    FdnReverbCore();

    // Sizes every line for the rate, draws the jitter, resets and computes the coefficients.
    // Returns false (and leaves the core unable to process: it then outputs silence) when
    // the lines cannot be allocated for this rate; it never throws.
    bool prepare (double sampleRate);
    bool isReady() const noexcept { return ready; }

    void setParameters (const FdnReverbParams& block) noexcept;
    void setParametersIfChanged (const FdnReverbParams& block) noexcept;
    const FdnReverbParams& getParameters() const noexcept { return params; }
    void reset() noexcept;

    // In place; wet limited signal x wet gain x level, plus dry input x dry gain.
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // The seeded variation: output, early and echo tap factors and four signs.
    struct Jitter
    {
        std::array<float, 4> outputTaps {};
        std::array<float, 5> earlyTaps {};
        std::array<float, 4> echoTaps {};
        std::array<float, 4> signs {};
    };
    const Jitter& getJitter() const noexcept { return jitter; }
    // clamp(round-half-even(clamp(seed, 0, 1) x 1023), 0, 1023).
    static int seedIndexFor (float seed) noexcept;
    // (2u - 1) x amount + 1, u the 24-bit fraction of the lowbias32 hash of seedIndex + salt.
    static float jitterFactor (int seedIndex, int salt, float amount) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

private:
    enum Ramp
    {
        rDry, rWet, rLevel, rLoopInput, rHighGain, rLowGain, rDamping, rWidth, rEarlyTrim, rDiffusion,
        rLoopDiffusion, rModRate, rCrossover, rInputBrightness, rHighDamping, rDensity, rPresence, rModDepth,
        rDiffusedLevel, rEchoLevel, rEchoWidth, rSideBlend, rOutputBlend, rInputGain, rDecayShape, rTailSend,
        rTailReturn, rTailLoopGain, rLoopDelay, rOutTap1, rOutTap2, rOutTap3, rOutTap4, rEarly1, rEarly2,
        rEarly3, rEarly4, rEarly5, rEcho1, rEcho2, rEcho3, rEcho4, rTailDelay, rTail062, rTail084,
        numRamps
    };
    static_assert (numRamps == 45);

    void allocateBuffers();
    void computeJitter() noexcept;
    void refreshJitter (float previousSeed) noexcept;
    // Shared by the groups of coefficients: decay control d, decay time T, shaped decay s,
    // density v, modulation depth md, diffusions df and td, loop allpass times a, b, c (ms),
    // loop delay (samples), side and output low-pass blends.
    struct Basis
    {
        float d, T, s, v, md, df, td, a, b, c, loopDelay, sideBlend, outputBlend;
    };
    void updateCoefficients() noexcept;
    Basis computeBasis() const noexcept;
    void targetLevelsAndLoopGains (const Basis& k) noexcept;
    void targetVoicing (const Basis& k) noexcept;
    void targetTapDelays (const Basis& k) noexcept;
    void setAllpasses (const Basis& k) noexcept;
    void setLoopAllpassDecay (const Basis& k) noexcept;
    void setTapGains() noexcept;
    void setOutputFilters (const Basis& k) noexcept;
    float msToSamples (float ms) const noexcept;
    void setRampTarget (int ramp, float value) noexcept;
    void stepRamps (float* values, bool mono) noexcept;
    float nextRandomModulation() noexcept;

    // One sub-block's per-sample values between the stages of the loop.
    static constexpr int maxSubBlock = 32;
    struct SubBlock
    {
        int n = 0;
        bool moving = false;
        bool still[numRamps]; // the ramp holds one value over the sub-block
        float* left = nullptr;
        float* right = nullptr;
        float v[numRamps][maxSubBlock];
        float rho[maxSubBlock], phase1Radians[maxSubBlock], sin1[maxSubBlock], sin2[maxSubBlock], sin3[maxSubBlock];
        float p[maxSubBlock], z[maxSubBlock], dL[maxSubBlock], dR[maxSubBlock];
        float T1[maxSubBlock], T2[maxSubBlock], T3[maxSubBlock], T4[maxSubBlock], TL[maxSubBlock];
        float E1[maxSubBlock], E2p[maxSubBlock], E3[maxSubBlock], E4p[maxSubBlock], EB[maxSubBlock];
        float L0[maxSubBlock], U2[maxSubBlock], U3[maxSubBlock], DA[maxSubBlock], DB[maxSubBlock];
        float M[maxSubBlock], S[maxSubBlock], sa[maxSubBlock], sb[maxSubBlock];
        float outL[maxSubBlock], outR[maxSubBlock];
    };
    int subBlockLength() const noexcept;
    // readFractionalBlock<true> of the line at ramp r's delays.
    static void readAtRamp (const FdnDelayLine& line, int firstWrite, const SubBlock& b, int r, float* out) noexcept;
    template <bool Stereo>
    void processBlock (float* left, float* right, int numSamples) noexcept;
    template <bool Stereo>
    void runModulation (SubBlock& b) noexcept;
    template <bool Stereo>
    void runInput (SubBlock& b) noexcept;
    template <bool Stereo>
    void readEarlyTaps (SubBlock& b, float (*taps)[maxSubBlock]) noexcept;
    template <bool Stereo>
    void runEarly (SubBlock& b) noexcept;
    template <bool Stereo>
    void runLoop (SubBlock& b) noexcept;
    void bandSplit (SubBlock& b) noexcept;
    void runTail (SubBlock& b) noexcept;
    void runTailBySample (SubBlock& b, float ta1Coef, float ta2Coef) noexcept;
    template <bool Stereo>
    void runOutput (SubBlock& b) noexcept;
    template <bool Stereo>
    void shapeOutput (SubBlock& b) noexcept;
    void runStereoSide (SubBlock& b) noexcept;

    FdnReverbParams params;
    double sampleRate = 44100.0;
    bool ready = false;

    float inputLowpassScale = 0.8f;
    float loopDelaySamples = 0.0f;
    std::array<float, 4> outputTapSamples {};
    std::array<float, 4> echoTapSamples {};
    float loopAllpass1Depth = 0.0f, loopAllpass3Depth = 0.0f;
    float diffuserWeight = 0.5f;

    FdnDiffuser4 diffuserA, diffuserB;
    std::array<float, 3> loopAllpassDecay {};
    FdnDiffuser3 diffuserLeft, diffuserRight;

    float sideAllpass3Depth = 0.0f, earlyAllpassDepth = 0.0f;
    std::array<float, 5> earlyTapSamples {};
    std::array<float, 5> earlyGains {};
    float earlyTap4Right = 0.0f;
    float echoGain1 = 0.0f, echoGain2 = 0.0f, echo2Factor = 0.0f;
    float sideScale1 = 1.0f, sideScale2 = 1.0f;
    float sideLowpassCoef = 0.5f, outputLowpassCoef = 0.5f, presenceLowpassCoef = 0.5f;
    float tailDelaySamples = 0.0f, tail062Samples = 0.0f, tail084Samples = 0.0f;
    float tailModDepth = 0.0f;
    float tailLowpassCoef = 0.1f;
    float tailAllpass1Scale = 1.0f, tailAllpass2Scale = 1.0f;

    Jitter jitter;

    float phase1 = 0.0f, phase2 = 0.23f;
    float inverseSampleRate = 1.0f / 44100.0f;
    float randomValue = 0.0f, randomTarget = 0.0f;
    int randomCounter = 0, randomPeriod = 64;

    std::array<juce::SmoothedValue<float>, numRamps> ramps;

    float inputDcX1 = 0.0f, inputDcY1 = 0.0f;
    FdnDelayLine earlyLine;
    float inputLowpassState = 0.0f;
    FdnDelayLine inputAllpass1, inputAllpass2, inputAllpass3, earlyAllpass;
    FdnDelayLine loopLine;
    float loopDampingState = 0.0f, loopCrossoverState = 0.0f;
    float loopDcX1 = 0.0f, loopDcY1 = 0.0f;
    FdnDelayLine tailLine;
    float tailLowpassState = 0.0f;
    float tailDcX1 = 0.0f, tailDcY1 = 0.0f;
    FdnDelayLine loopAllpass1, loopAllpass2, loopAllpass3, tailAllpass1, tailAllpass2, sideAllpass1, sideAllpass2,
        sideAllpass3;
    float sideLowpassState = 0.0f;
    std::array<float, 2> outputLowpassState {}, presenceLowpassState {};
};
