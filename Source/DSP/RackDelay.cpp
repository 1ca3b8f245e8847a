#include "DSP/RackDelay.h"

#include "DSP/BiquadDesign.h"
#include "DSP/FastMath.h"
#include "DSP/RackRamps.h"
#include "DSP/SmoothingCompat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

using rack::clampf;
using rack::lerp;
using rack::nearest;
using rack::setRampAt;

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float defaultTimeMs = 250.0f;
constexpr float toneCutoffHz = 7000.0f;
constexpr float darkToneCutoffHz = 4000.0f;
constexpr float feedbackHighPassHz = 60.0f;
constexpr float inverseButterworthQ = 1.4144272f; // 1 / 0.707
constexpr double divisionMuteCloseSeconds = 0.008;

// std::fmin and std::fmax as the library computes them (the smaller or larger, or the one of
// the two that is a number), without its call.
inline float minOf (float x, float y) noexcept { return x < y ? x : (std::isnan (y) ? x : y); }
inline float maxOf (float x, float y) noexcept { return x > y ? x : (std::isnan (y) ? x : y); }

inline float clampPosition (float x, float lower, float upper) noexcept { return x < lower ? lower : minOf (x, upper); }

inline float feedbackSoftClip (float s) noexcept
{
    const float s2 = s * s;
    const float r = s * (s2 + 27.0f) / (9.0f * s2 + 27.0f);
    return r / (0.35f * std::fabs (r) + 1.0f);
}

using orv::math::finiteOr;
} // namespace

// At rest until prepared: a block before prepare is larger than the prepared size (0) and
// is left untouched.
RackDelay::RackDelay() = default;

void RackDelay::resetPhases() noexcept
{
    lfoPhase = { 0.0f, 0.0f };
    wanderPhase = { 0.0f, 1.1623893f }; // 0.185 turns apart
}

void RackDelay::setToneCutoff (int channel, float cutoff) noexcept
{
    if (toneCutoff[(size_t) channel] != cutoff)
    {
        toneCutoff[(size_t) channel] = cutoff;
        toneFilter[(size_t) channel].setCutoffFrequency (rack::belowNyquist (cutoff, sampleRate));
    }
}

void RackDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double fs = spec.sampleRate;
    maximumBlockSize = (int) spec.maximumBlockSize;
    const juce::dsp::ProcessSpec mono { fs, spec.maximumBlockSize, 1 };

    lineLeft.setMaximumDelayInSamples ((int) (5.5 * fs));
    lineRight.setMaximumDelayInSamples ((int) (5.5 * fs));
    lineLeft.prepare (mono);
    lineRight.prepare (mono);

    for (auto& f : feedbackHighPass)
    {
        f.setDesign (orv::design::highPass (fs, feedbackHighPassHz, 0.707f));
        f.reset();
    }

    for (size_t c = 0; c < toneFilter.size(); ++c)
    {
        toneFilter[c].prepare (fs);
        toneFilter[c].setResonance (0.707f);
        toneFilter[c].setCutoffFrequency (rack::belowNyquist (toneCutoffHz, fs));
        toneCutoff[c] = toneCutoffHz;
    }

    haasLine.setMaximumDelayInSamples ((int) (0.01 * fs));
    haasLine.prepare (mono);
    haasLine.reset();
    haasLine.setDelay ((float) juce::jlimit (0, haasLine.getMaximumDelayInSamples(), nearest (0.008 * fs)));

    lineLeft.reset();
    lineRight.reset();

    auto ramp = [fs] (juce::SmoothedValue<float>& r, double seconds, float value)
    {
        r.reset ((int) std::floor (fs * seconds));
        setRampAt (r, value);
    };
    ramp (timeMs, 0.025, defaultTimeMs);
    ramp (power, 0.02, 0.0f);
    ramp (mix, 0.023, 0.0f);
    ramp (feedback, 0.023, 0.0f);
    ramp (level, 0.023, 1.0f);
    ramp (modDepth, 0.023, 0.0f);
    ramp (wetFade, 0.02, 1.0f);
    ramp (sweepDuck, 0.01, 1.0f);
    ramp (syncDip, 0.012, 1.0f);
    ramp (divisionDip, 0.008, 1.0f);
    ramp (divisionMute, 0.016, 1.0f);
    ramp (stereoAmount, 0.023, 0.0f);
    ramp (lfoRate, 0.023, 0.75f);
    ramp (sweep, 0.08, 0.0f);
    ramp (haasMix, 0.023, 0.0f);
    ramp (feedbackEnable, 0.15, 0.0f);
    highPassCacheRate = fs;
    highPassCacheCutoff = feedbackHighPassHz;

    ceiling = 0.99884937f; // -0.01 dBFS
    release = 1.0f - std::exp (-1.0f / (0.2f * (float) fs));
    limiterGain = { 1.0f, 1.0f };
    sweepDuckLevel = 0.6309573f;
    syncDipLevel = divisionDipLevel = 0.7079458f;
    wanderIncrement1 = 0.3455752f / (float) fs; // 0.055 Hz
    wanderIncrement2 = 0.5215044f / (float) fs; // 0.083 Hz

    sampleRate = fs;
    crossfadeLength = std::max (nearest (0.05 * fs), 1);
    cooldownExtra = std::max (nearest (0.006 * fs), 1);
    duckHoldLength = std::max (nearest (0.03 * fs), 1);

    basePosition = clampedBase = targetPosition = crossfadeStart = crossfadeEnd = pendingPosition
        = (float) (fs * defaultTimeMs / 1000.0);
    jumpPending = false;
    activeKindSet = false;
    crossfadeCounter = cooldown = darkToneCounter = duckHoldCounter = holdSamples = 0;
    waitingForZero = { false, false };
    waitCounter = { 0, 0 };
    previousWet = { 0.0f, 0.0f };
    synced = previousStereoMode = on = offFadePending = firstWetPending = false;
    previousChannelCount = 0;
    equalPower.reset();

    dryBuffer.setSize (2, std::max (1, maximumBlockSize), false, true, false);
    dryBuffer.clear();
    resetPhases();
}

void RackDelay::reset()
{
    const float t = timeMs.getTargetValue() > 1.0f ? timeMs.getTargetValue() : defaultTimeMs;
    setRampAt (timeMs, t);
    const double fs = std::max (sampleRate, 1.0);
    basePosition = clampedBase = targetPosition = crossfadeStart = crossfadeEnd = pendingPosition = (float) (fs * t / 1000.0);
    crossfadeLength = std::max (nearest (0.05 * fs), 1);
    cooldownExtra = std::max (nearest (0.006 * fs), 1);

    crossfadeCounter = 0;
    jumpPending = false;
    activeKindSet = false;
    waitingForZero = { false, false };
    waitCounter = { 0, 0 };
    previousWet = { 0.0f, 0.0f };
    darkToneCounter = 0;
    offFadePending = false;
    holdSamples = 0;
    firstWetPending = false;
    on = false;
    previousStereoMode = false;
    previousChannelCount = 0;

    for (auto* r : { &sweepDuck, &syncDip, &divisionDip, &divisionMute, &wetFade })
        setRampAt (*r, 1.0f);
    setRampAt (sweep, 0.0f);
    highPassCacheRate = 0.0; // coefficients are remade at the next block
    highPassCacheCutoff = 0.0f;
    limiterGain = { 1.0f, 1.0f };

    lineLeft.reset();
    lineRight.reset();
    for (auto& f : feedbackHighPass)
        f.reset();
    for (int c = 0; c < 2; ++c)
    {
        toneFilter[(size_t) c].reset();
        setToneCutoff (c, toneCutoffHz);
    }
    haasLine.reset();
    dryBuffer.clear();
    resetPhases();
}

void RackDelay::clearState() noexcept
{
    lineLeft.reset();
    lineRight.reset();
    haasLine.reset();
    for (auto& f : feedbackHighPass)
        f.reset();
    for (int c = 0; c < 2; ++c)
    {
        toneFilter[(size_t) c].reset();
        setToneCutoff (c, toneCutoffHz);
    }
    resetPhases();
    limiterGain = { 1.0f, 1.0f };
    setRampAt (sweep, 0.0f);
    offFadePending = false;
    for (auto* r : { &sweepDuck, &syncDip, &divisionDip, &divisionMute })
        setRampAt (*r, 1.0f);
    crossfadeCounter = 0;
    jumpPending = false;
    activeKindSet = false;
    waitingForZero = { false, false };
    waitCounter = { 0, 0 };
    previousWet = { 0.0f, 0.0f };
    darkToneCounter = 0;
    const float t = timeMs.getTargetValue() > 1.0f ? timeMs.getTargetValue() : defaultTimeMs;
    basePosition = clampedBase = targetPosition = crossfadeStart = crossfadeEnd = pendingPosition
        = (float) (sampleRate * t / 1000.0);
    firstWetPending = false;
    setRampAt (wetFade, 1.0f);
}

void RackDelay::requestJump (float position, DelayJumpKind kind) noexcept
{
    if (! std::isfinite (position))
        return;
    if (jumpPending && std::fabs (pendingPosition - position) < 0.5f)
    {
        pendingKind = kind;
        return;
    }
    pendingPosition = position;
    jumpPending = true;
    pendingKind = kind;
}

bool RackDelay::isActive() const noexcept
{
    return offFadePending || holdSamples > 0 || power.isSmoothing() || power.getTargetValue() > 0.0001f;
}

RackDelay::FrameParameters RackDelay::computeFrameParameters (const BlockRamps& r, double fs, float t) const noexcept
{
    FrameParameters F;
    const float ffs = (float) fs;
    const float fb = lerp (r.feedback[0], r.feedback[1], t);
    F.md = lerp (r.modDepth[0], r.modDepth[1], t);
    const float timeValue = lerp (r.timeMs[0], r.timeMs[1], t);
    F.A = lerp (r.stereoAmount[0], r.stereoAmount[1], t);
    F.B = clampf (lerp (r.sweep[0], r.sweep[1], t), 0.0f, 1.0f);
    const float rate = lerp (r.lfoRate[0], r.lfoRate[1], t);
    const float Ac = clampf (F.A, 0.0f, 1.0f);

    const float depth = (1.0f - F.B * (synced ? 0.65f : 0.85f)) * F.md * 2.5f * ffs / 1000.0f;
    F.depthLeft = (1.0f - 0.04f * Ac) * depth;
    F.depthRight = (1.0f + 0.04f * Ac) * depth;
    F.incLeft = (1.0f - 0.01f * Ac) * twoPi * rate / ffs;
    F.incRight = (1.0f + 0.01f * Ac) * twoPi * rate / ffs;
    F.wander = (1.0f - F.B * (synced ? 0.85f : 1.0f)) * 0.7f * Ac;

    const float S = (float) lineLeft.getMaximumDelayInSamples();
    F.maxPosition = maxOf (S - 5.0f, 5.0f);
    F.minPosition = 4.0f;
    const float e = maxOf (std::fabs (F.depthLeft), std::fabs (F.depthRight));
    F.upper = F.maxPosition - e - F.wander;
    F.lower = e + 4.0f + F.wander;
    if (! (F.upper > F.lower))
    {
        F.upper = F.maxPosition;
        F.lower = 4.0f;
        F.depthLeft = F.depthRight = 0.0f;
    }
    F.centre = clampPosition (ffs * timeValue / 1000.0f, F.lower, F.upper);

    F.clampedFeedback = fb < 0.0f ? 0.0f : minOf (fb, 1.5f);
    F.feedbackGain = 0.98f * minOf (F.clampedFeedback, 1.0f);
    F.drive = 1.0f;
    if (F.clampedFeedback > 1.0f)
    {
        const float e2 = clampf (2.0f * (F.clampedFeedback - 1.0f), 0.0f, 1.0f);
        F.feedbackGain = 0.98f + 0.014999986f * e2; // reaches 0.995
        F.drive = 1.0f + 2.0f * e2;
    }
    F.k3 = 1.0f - F.B * (synced ? 0.35f : 0.65f);
    F.rightPhaseOffset = (F.md * F.A + F.A) * rack::halfPi;
    return F;
}

void RackDelay::updateFeedbackHighPass (double fs) noexcept
{
    const float fc = clampf (feedbackHighPassHz, 20.0f, 20000.0f);
    if (fs == highPassCacheRate && std::fabs (fc - highPassCacheCutoff) <= 0.01f)
        return;
    const auto design = orv::design::highPassTimesInverseQ (fc, (float) fs, inverseButterworthQ);
    for (auto& f : feedbackHighPass)
        f.setDesign (design);
    highPassCacheRate = fs;
    highPassCacheCutoff = fc;
}

void RackDelay::process (const juce::dsp::ProcessContextReplacing<float>& context, double fs, bool modulationType,
                         bool stereoMode) noexcept
{
    auto& out = context.getOutputBlock();
    const auto& in = context.getInputBlock();
    const int n = (int) out.getNumSamples();
    const int N = std::min (2, (int) out.getNumChannels());
    const int nIn = (int) in.getNumChannels();

    if (n < 1 || N < 1 || n > maximumBlockSize)
        return;
    if (nIn < 1)
    {
        for (int c = 0; c < N; ++c)
            juce::FloatVectorOperations::clear (out.getChannelPointer ((size_t) c), n);
        return;
    }

    const float* inLeft = in.getChannelPointer (0);
    const float* inRight = nIn >= 2 ? in.getChannelPointer (1) : inLeft;
    float* outLeft = out.getChannelPointer (0);
    float* outRight = N >= 2 ? out.getChannelPointer (1) : nullptr;

    if ((previousChannelCount == 1 && N == 2) || (previousChannelCount >= 2 && N == 1))
    {
        lineRight.reset();
        feedbackHighPass[1].reset();
        haasLine.reset();
        lfoPhase[1] = lfoPhase[0];
    }
    previousChannelCount = N;

    const bool holding = holdSamples > 0;

    if (stereoMode != previousStereoMode)
        lfoPhase[1] = lfoPhase[0];
    previousStereoMode = stereoMode;

    orv::setSmoothedTarget (haasMix, stereoMode ? 1.0f : 0.0f);
    orv::setSmoothedTarget (stereoAmount, stereoMode ? 1.0f : 0.0f);
    orv::setSmoothedTarget (lfoRate, modulationType ? 0.25f : 0.75f);

    float pw[2], mx[2], fbk[2], lv[2], mdp[2], tm[2], hs[2], fen[2], st[2], lr[2], wf[2], sw[2];
    advanceRampOverBlock (power, n, pw[0], pw[1]);
    advanceRampOverBlock (mix, n, mx[0], mx[1]);
    advanceRampOverBlock (feedback, n, fbk[0], fbk[1]);
    advanceRampOverBlock (level, n, lv[0], lv[1]);
    advanceRampOverBlock (modDepth, n, mdp[0], mdp[1]);
    advanceRampOverBlock (timeMs, n, tm[0], tm[1]);
    advanceRampOverBlock (haasMix, n, hs[0], hs[1]);
    advanceRampOverBlock (feedbackEnable, n, fen[0], fen[1]);
    advanceRampOverBlock (stereoAmount, n, st[0], st[1]);
    advanceRampOverBlock (lfoRate, n, lr[0], lr[1]);
    advanceRampOverBlock (wetFade, n, wf[0], wf[1]);

    // How fast the delay time moves (ms per second) sets the sweep: it reduces modulation,
    // wander and feedback while the time glides.
    float speed = 0.0f;
    if (fs > 1.0 && (double) n / fs > 1.0e-9)
        speed = (float) (std::fabs ((double) tm[1] - (double) tm[0]) / ((double) n / fs));
    const float lo = synced ? 60.0f : 30.0f, hi = synced ? 240.0f : 140.0f;
    orv::setSmoothedTarget (sweep, clampf ((speed - lo) / (hi - lo), 0.0f, 1.0f));
    advanceRampOverBlock (sweep, n, sw[0], sw[1]);

    updateFeedbackHighPass (fs);

    const float w = clampf ((clampf (mx[0] * pw[0], 0.0f, 1.0f) + clampf (mx[1] * pw[1], 0.0f, 1.0f)) * 0.5f, 0.0f, 1.0f);
    if (offFadePending && w <= 1.0e-6f && ! power.isSmoothing())
        clearState();

    if (! holding && pw[0] <= 1.0e-6f && pw[1] <= 1.0e-6f)
    {
        limiterGain = { 1.0f, 1.0f };
        if (outLeft != inLeft)
            juce::FloatVectorOperations::copy (outLeft, inLeft, n);
        if (N >= 2 && outRight != inRight)
            juce::FloatVectorOperations::copy (outRight, inRight, n);
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    float* dryLeft = dryBuffer.getWritePointer (0);
    float* dryRight = dryBuffer.getWritePointer (1);
    juce::FloatVectorOperations::copy (dryLeft, inLeft, n);
    if (N >= 2)
        juce::FloatVectorOperations::copy (dryRight, inRight, n);
    else
        juce::FloatVectorOperations::clear (dryRight, n);

    const BlockRamps blockRamps { { fbk[0], fbk[1] }, { mdp[0], mdp[1] }, { tm[0], tm[1] },
                                  { st[0], st[1] },   { sw[0], sw[1] },   { lr[0], lr[1] } };
    const bool constant = fbk[0] == fbk[1] && mdp[0] == mdp[1] && tm[0] == tm[1] && st[0] == st[1] && sw[0] == sw[1]
                          && lr[0] == lr[1];
    const BlockInputs b { blockRamps, constant, computeFrameParameters (blockRamps, fs, 0.0f),
                          { hs[0], hs[1] }, { fen[0], fen[1] }, { wf[0], wf[1] }, { mx[0], mx[1] }, { pw[0], pw[1] },
                          { inLeft, inRight }, { outLeft, outRight }, n, N, fs };
    for (int start = 0; start < n;)
    {
        const int count = planFrames (b, start, std::min (subBlockLength, n - start));
        runSubBlock (b, start, count);
        start += count;
    }

    if (std::fabs (lv[0] - 1.0f) > 1.0e-6f || std::fabs (lv[1] - 1.0f) > 1.0e-6f)
        for (int c = 0; c < N; ++c)
            for (int i = 0; i < n; ++i)
                b.out[c][i] *= lerp (lv[0], lv[1], rack::blockFraction (i, n));

    if (holding)
    {
        juce::FloatVectorOperations::copy (outLeft, dryLeft, n);
        if (N >= 2)
            juce::FloatVectorOperations::copy (outRight, dryRight, n);
        holdSamples = std::max (holdSamples - n, 0);
        if (holdSamples == 0 && on)
        {
            orv::setSmoothedTarget (power, 1.0f);
            if (! offFadePending)
                orv::setSmoothedTarget (feedbackEnable, 1.0f);
        }
    }
}

// Reads, feedback and output of planned samples, stage by stage. Reads that reach back into
// the sub-block itself (only read positions of a few samples) alternate with the writes.
void RackDelay::runSubBlock (const BlockInputs& b, int start, int count) noexcept
{
    if (! frames.readsWithin)
    {
        for (int c = 0; c < b.channels; ++c)
            readTaps (c, 0, count);
        if (b.channels >= 2)
            runHaas (count);
        filterTaps (b.channels, count, true);
        feedBack (b.channels, 0, count);
    }
    else
    {
        for (int k = 0; k < count; ++k)
        {
            for (int c = 0; c < b.channels; ++c)
                readTaps (c, k, k + 1);
            highPassFeedback (b.channels, k, k + 1);
            feedBack (b.channels, k, k + 1);
        }
        if (b.channels >= 2)
            runHaas (count);
        filterTaps (b.channels, count, false);
    }
    shapeAndMix (b, start, count);
    if (frames.divisionJump[0])
        endFrame (frames.crossfading[0], true, b.fs);
}

// Plans up to count samples from start.
int RackDelay::planFrames (const BlockInputs& b, int start, int count) noexcept
{
    frames.readsWithin = false;
    const int k = plansSteadily (b) ? planSteadyFrames (b, count) : planChangingFrames (b, start, count);
    planLanes (b, start, k);
    modulatePositions (b.channels, k);
    return k;
}

// Frame by frame. A sample of a division jump is planned alone and ends after its audio: the
// echoes reopen once they cross zero.
int RackDelay::planChangingFrames (const BlockInputs& b, int start, int count) noexcept
{
    int k = 0;
    while (k < count)
    {
        const bool division = nextFrameIsDivisionJump();
        if (division && k > 0)
            break;
        planFrame (b, start + k, k);
        jassert (frames.divisionJump[(size_t) k] == division);
        ++k;
        if (division)
            break;
        endFrame (frames.crossfading[(size_t) k - 1], false, b.fs);
    }
    return k;
}

// Whether the next samples all plan alike (planFrame would give each the same but for its
// phases): the block's ramps constant, no crossfade or jump ahead, the ducks and dips at rest
// where they stay, no dark tone.
bool RackDelay::plansSteadily (const BlockInputs& b) const noexcept
{
    if (! b.constant || crossfadeCounter > 0 || jumpPending)
        return false;
    const bool ducking = ! synced && b.first.B >= 0.2f;
    if (! ducking && duckHoldCounter > 0)
        return false;
    const auto atRest = [] (const juce::SmoothedValue<float>& ramp, float value)
    { return ! ramp.isSmoothing() && ramp.getTargetValue() == value; };
    const bool darkAhead = synced && activeKindSet && activeKind == DelayJumpKind::division && darkToneCounter > 0;
    return atRest (sweepDuck, ducking ? sweepDuckLevel : 1.0f) && atRest (syncDip, 1.0f) && atRest (divisionDip, 1.0f)
           && ! darkAhead;
}

// count samples as planFrame and endFrame would plan and end them one by one.
int RackDelay::planSteadyFrames (const BlockInputs& b, int count) noexcept
{
    auto& f = frames;
    const FrameParameters& F = b.first;
    const ReadStep r = stepReadPosition (F, b.fs); // the same for every sample
    if (! synced && F.B >= 0.2f)
        duckHoldCounter = duckHoldLength;
    const auto fill = [count] (auto& lane, auto value) { std::fill (lane.begin(), lane.begin() + count, value); };
    fill (f.crossfading, false);
    fill (f.divisionJump, false);
    fill (f.darkTone, false);
    fill (f.oldGain, r.oldGain);
    fill (f.newGain, r.newGain);
    fill (f.duck, sweepDuck.getNextValue());
    fill (f.syncDip, syncDip.getNextValue());
    fill (f.divisionDip, divisionDip.getNextValue());
    fill (f.mute, 1.0f);
    fill (f.k3, F.k3);
    fill (f.feedbackGain, F.feedbackGain);
    fill (f.drive, minOf (1.5f, F.drive));
    planModulation (F, b.channels, 0, count, r);

    // The counters planFrame and endFrame step, count samples on.
    if (darkToneCounter > 0)
        darkToneCounter = std::max (darkToneCounter - count, 0);
    for (int c = 0; c < 2; ++c)
        if (waitingForZero[(size_t) c] && (waitCounter[(size_t) c] -= count) <= 0)
        {
            waitCounter[(size_t) c] = 0;
            waitingForZero[(size_t) c] = false;
        }
    if (cooldown > 0)
        cooldown = std::max (cooldown - count, 0);
    return count;
}

bool RackDelay::nextFrameIsDivisionJump() const noexcept
{
    if (jumpPending && crossfadeCounter <= 0 && cooldown <= 0)
        return pendingKind == DelayJumpKind::division;
    return crossfadeCounter > 0 && activeKindSet && activeKind == DelayJumpKind::division;
}

// Sample i of the block, planned as sub-block sample k: its read positions, ducks and dips,
// the state that runs from sample to sample (planLanes adds the rest).
void RackDelay::planFrame (const BlockInputs& b, int i, int k) noexcept
{
    auto& f = frames;
    const auto at = (size_t) k;
    const FrameParameters F = b.constant ? b.first : computeFrameParameters (b.ramps, b.fs, rack::blockFraction (i, b.n));
    const ReadStep r = stepReadPosition (F, b.fs);
    f.crossfading[at] = r.crossfading;
    f.oldGain[at] = r.oldGain;
    f.newGain[at] = r.newGain;

    // Ducks and dips.
    bool ducking;
    if (! synced && F.B >= 0.2f)
    {
        duckHoldCounter = duckHoldLength;
        ducking = true;
    }
    else
    {
        if (duckHoldCounter > 0)
            --duckHoldCounter;
        ducking = duckHoldCounter > 0;
    }
    const bool syncDipping = synced && r.crossfading;
    const bool divisionJump = r.crossfading && activeKindSet && activeKind == DelayJumpKind::division;
    f.divisionJump[at] = divisionJump;
    f.darkTone[at] = synced && activeKindSet && activeKind == DelayJumpKind::division && (r.crossfading || darkToneCounter > 0);
    if (darkToneCounter > 0)
        --darkToneCounter;
    orv::setSmoothedTarget (sweepDuck, ducking ? sweepDuckLevel : 1.0f);
    orv::setSmoothedTarget (syncDip, syncDipping ? syncDipLevel : 1.0f);
    orv::setSmoothedTarget (divisionDip, divisionJump ? divisionDipLevel : 1.0f);
    f.duck[at] = sweepDuck.getNextValue();
    f.syncDip[at] = syncDip.getNextValue();
    f.divisionDip[at] = divisionDip.getNextValue();
    f.mute[at] = divisionJump ? divisionMute.getNextValue() : 1.0f;
    f.k3[at] = F.k3;
    f.feedbackGain[at] = F.feedbackGain;
    f.drive[at] = minOf (1.5f, F.drive);

    planModulation (F, b.channels, k, 1, r);
}

// What planned samples [0, count) (block samples from start on) take from the block's ramps
// alone: the sanitised input, the ramps' values, the gains they make.
void RackDelay::planLanes (const BlockInputs& b, int start, int count) noexcept
{
    auto& f = frames;
    Lane t, enable, mix;
    // blockFraction, its test on n outside the loop so that the loop vectorises.
    if (b.n > 1)
        for (int k = 0; k < count; ++k)
            t[(size_t) k] = (float) (start + k) / (float) (b.n - 1);
    else
        t.fill (0.0f);
    for (int k = 0; k < count; ++k)
    {
        const auto at = (size_t) k;
        const float xLeft = finiteOr (b.in[0][start + k], 0.0f);
        f.x[0][at] = xLeft;
        f.x[1][at] = finiteOr (b.in[1][start + k], xLeft);
        f.haas[at] = lerp (b.haas[0], b.haas[1], t[at]);
        enable[at] = lerp (b.enable[0], b.enable[1], t[at]);
        f.fade[at] = lerp (b.fade[0], b.fade[1], t[at]);
        mix[at] = clampf (lerp (b.mix[0], b.mix[1], t[at]), 0.0f, 1.0f);
        f.power[at] = clampf (lerp (b.power[0], b.power[1], t[at]), 0.0f, 1.0f);
    }
    for (int k = 0; k < count; ++k)
    {
        const auto at = (size_t) k;
        f.feedbackScale[at] = enable[at] * f.k3[at] * f.fade[at] * f.syncDip[at] * f.divisionDip[at] * f.mute[at];
        f.duck[at] = f.duck[at] * f.syncDip[at] * f.divisionDip[at];
    }
    planMixGains (mix, count);
}

// Mix gains follow the interpolated mix only when it changes.
void RackDelay::planMixGains (const Lane& mix, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto at = (size_t) k;
        equalPower.follow (mix[at]);
        frames.dryGain[at] = equalPower.dry;
        frames.wetGain[at] = equalPower.wet;
    }
}

// The read position for one sample: gliding through a crossfade or resting on the set time.
RackDelay::ReadStep RackDelay::stepReadPosition (const FrameParameters& F, double fs) noexcept
{
    const float target = crossfadeCounter > 0 ? crossfadeEnd : F.centre;
    clampedBase = clampPosition (basePosition, F.lower, F.upper);
    targetPosition = target;

    if (jumpPending && crossfadeCounter <= 0 && cooldown <= 0)
        startJump (F, fs);

    ReadStep r { crossfadeCounter > 0, 1.0f, 0.0f, 0.0f };
    if (r.crossfading)
    {
        const float p = clampf (1.0f - (float) crossfadeCounter / (float) std::max (crossfadeLength, 1), 0.0f, 1.0f);
        r.oldGain = std::cos (p * rack::halfPi);
        r.newGain = std::sin (p * rack::halfPi);
        r.base = clampPosition (crossfadeStart + (crossfadeEnd - crossfadeStart) * p, F.lower, F.upper);
    }
    else
    {
        r.base = clampPosition (targetPosition, F.lower, F.upper);
        clampedBase = targetPosition = r.base;
    }
    basePosition = r.base;
    return r;
}

void RackDelay::startJump (const FrameParameters& F, double fs) noexcept
{
    jumpPending = false;
    const float end = clampPosition (pendingPosition, F.lower, F.upper);
    targetPosition = end;
    crossfadeCounter = crossfadeLength;
    cooldown = crossfadeLength + cooldownExtra;
    activeKind = pendingKind;
    activeKindSet = true;
    crossfadeStart = clampedBase;
    crossfadeEnd = end;
    if (activeKind != DelayJumpKind::division)
    {
        setRampAt (divisionMute, 1.0f);
        return;
    }
    // The echoes close over the division dip's 8 ms rather than at once (a jump to 0 would
    // click) and reopen once closed (endFrame).
    divisionMute.reset ((int) std::floor (divisionMuteCloseSeconds * fs));
    setRampAt (divisionMute, 1.0f);
    orv::setSmoothedTarget (divisionMute, 0.0f);
    waitingForZero = { true, true };
    const int wait = std::max (nearest ((synced ? 0.018 : 0.01) * fs), 1);
    waitCounter = { wait, wait };
    previousWet = { 0.0f, 0.0f };
}

// The wander and LFO phases of planned samples [from, from + count), which share F and r, and
// what scales them; modulatePositions turns them into read positions a sub-block at a time.
void RackDelay::planModulation (const FrameParameters& F, int channels, int from, int count, const ReadStep& r) noexcept
{
    auto& m = frames.modulation;
    const int to = from + count;
    const auto fill = [from, to] (Lane& lane, float value) { std::fill (lane.begin() + from, lane.begin() + to, value); };
    fill (m.wander, F.wander);
    fill (m.depth[0], F.depthLeft);
    fill (m.depth[1], F.depthRight);
    fill (m.stereoAmount, F.A);
    fill (m.maxPosition, F.maxPosition);
    fill (m.base, r.base);
    fill (m.crossfadeStart, crossfadeStart);
    fill (m.crossfadeEnd, crossfadeEnd);
    if (channels >= 2)
        advancePhases<true> (F, from, to);
    else
        advancePhases<false> (F, from, to);
}

// The phases, held in locals so that they stay in registers from sample to sample.
template <bool Stereo>
void RackDelay::advancePhases (const FrameParameters& F, int from, int to) noexcept
{
    auto& angle = frames.modulation.angle;
    const auto step = [] (float& phase, float increment)
    {
        phase += increment;
        if (phase > twoPi)
            phase -= twoPi;
        return phase;
    };
    float wander1 = wanderPhase[0], wander2 = wanderPhase[1], left = lfoPhase[0], right = lfoPhase[1];
    for (int k = from; k < to; ++k)
    {
        const auto at = (size_t) k;
        angle[0][at] = step (wander1, wanderIncrement1);
        angle[1][at] = step (wander2, wanderIncrement2);
        angle[2][at] = step (left, F.incLeft);
        if constexpr (Stereo)
        {
            angle[3][at] = step (right, F.incRight);
            angle[4][at] = right + F.rightPhaseOffset;
        }
    }
    wanderPhase = { wander1, wander2 };
    lfoPhase = { left, right };
}

// Each channel's read positions of planned samples [0, count): the wander and LFO around the
// base, or around both ends of a crossfade.
void RackDelay::modulatePositions (int channels, int count) noexcept
{
    auto& m = frames.modulation;
    for (int c = 0; c < channels; ++c)
        for (const size_t a : { (size_t) c, 2 + (size_t) c })
            orv::sinBlock (m.angle[a].data(), m.sine[a].data(), count);
    if (channels >= 2)
        orv::sinBlock (m.angle[4].data(), m.sine[4].data(), count);
    positionsAround (0, count, m.sine[2]);
    if (channels < 2)
        return;
    for (int k = 0; k < count; ++k)
    {
        const auto at = (size_t) k;
        m.rightLfo[at] = m.sine[3][at] + (m.sine[4][at] - m.sine[3][at]) * m.stereoAmount[at];
    }
    positionsAround (1, count, m.rightLfo);
}

// Channel c's read positions: the base (through a crossfade, both of its ends) moved by the
// wander's sine times its scale and the LFO times its depth (a zero scale or depth moves it by
// +0, whatever the sine), held to [4, top] as clampf holds; notes whether any reaches back into
// the sub-block itself. Four samples at a time in SSE2 through the last group of four (lanes
// past count hold earlier values and go unused), each select a mask with the answers of the
// comparison it stands for, NaN and signed zeros included.
void RackDelay::positionsAround (int c, int count, const Lane& lfo) noexcept
{
    auto& f = frames;
    const auto& m = f.modulation;
    const auto ch = (size_t) c;
    const __m128 zero = _mm_setzero_ps(), lowest = _mm_set1_ps (4.0f), nearest = _mm_set1_ps ((float) (count + 1));
    const auto clamp = [lowest] (__m128 x, __m128 top) // clampf (x, 4, top)
    {
        const __m128 below = _mm_cmplt_ps (x, lowest);
        return _mm_or_ps (_mm_and_ps (below, lowest), _mm_andnot_ps (below, _mm_min_ps (top, x)));
    };
    const auto select = [] (__m128 mask, __m128 yes, __m128 no) { return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no)); };
    const auto load = [] (const Lane& lane, int k) { return _mm_loadu_ps (lane.data() + k); };
    __m128i near = _mm_setzero_si128();
    for (int k = 0; k < count; k += 4)
    {
        const __m128 scale = load (m.wander, k), depth = load (m.depth[ch], k), top = load (m.maxPosition, k);
        const __m128 wander = _mm_andnot_ps (_mm_cmpeq_ps (scale, zero), _mm_mul_ps (scale, load (m.sine[ch], k)));
        const __m128 sway = _mm_andnot_ps (_mm_cmpeq_ps (depth, zero), load (lfo, k));
        const __m128 mod = _mm_add_ps (wander, _mm_mul_ps (sway, depth));
        const __m128 held = clamp (_mm_add_ps (load (m.base, k), mod), top);
        const __m128 from = clamp (_mm_add_ps (load (m.crossfadeStart, k), mod), top);
        const __m128 to = clamp (_mm_add_ps (load (m.crossfadeEnd, k), mod), top);
        int flags;
        std::memcpy (&flags, f.crossfading.data() + k, sizeof (flags));
        const __m128i bytes = _mm_cvtsi32_si128 (flags);
        const __m128i words = _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (bytes, _mm_setzero_si128()), _mm_setzero_si128());
        const __m128 crossfading = _mm_castsi128_ps (_mm_cmpgt_epi32 (words, _mm_setzero_si128()));
        const __m128 position = select (crossfading, to, held), oldPosition = select (crossfading, from, held);
        _mm_storeu_ps (f.position[ch].data() + k, position);
        _mm_storeu_ps (f.oldPosition[ch].data() + k, oldPosition);
        const __m128i reaches = _mm_castps_si128 (_mm_or_ps (_mm_cmplt_ps (position, nearest), _mm_cmplt_ps (oldPosition, nearest)));
        const __m128i planned = _mm_cmplt_epi32 (_mm_add_epi32 (_mm_set1_epi32 (k), _mm_setr_epi32 (0, 1, 2, 3)), _mm_set1_epi32 (count));
        near = _mm_or_si128 (near, _mm_and_si128 (reaches, planned));
    }
    f.readsWithin = f.readsWithin || _mm_movemask_epi8 (near) != 0;
}

// A sample's bookkeeping once it is done: the zero waits, the division mute's reopening,
// the crossfade and the cooldown between jumps.
void RackDelay::endFrame (bool crossfading, bool divisionJump, double fs) noexcept
{
    for (int c = 0; c < 2; ++c)
        if (waitingForZero[(size_t) c] && --waitCounter[(size_t) c] <= 0)
        {
            waitCounter[(size_t) c] = 0;
            waitingForZero[(size_t) c] = false;
        }
    if (divisionJump && ! waitingForZero[0] && ! waitingForZero[1] && divisionMute.getTargetValue() < 0.999f
        && ! divisionMute.isSmoothing())
    {
        divisionMute.reset ((int) std::floor ((synced ? 0.016 : 0.01) * fs)); // at rest at 0
        orv::setSmoothedTarget (divisionMute, 1.0f);
    }

    if (crossfading && --crossfadeCounter == 0)
    {
        clampedBase = basePosition = crossfadeStart = crossfadeEnd;
        activeKindSet = false;
    }
    if (cooldown > 0)
        --cooldown;
}

// The echo taps of planned samples [from, to): through a crossfade, the old and new positions
// in equal power.
void RackDelay::readTaps (int c, int from, int to) noexcept
{
    auto& f = frames;
    auto& line = c == 0 ? lineLeft : lineRight;
    auto& y = f.y[(size_t) c];
    auto& yOld = f.yOld[(size_t) c];
    const int n = to - from;
    const bool anyCrossfade = std::any_of (f.crossfading.begin() + from, f.crossfading.begin() + to, [] (bool x) { return x; });
    if (anyCrossfade)
        line.readBlockAt (0, f.oldPosition[(size_t) c].data() + from, yOld.data() + from, n);
    line.readBlockAt (0, f.position[(size_t) c].data() + from, y.data() + from, n);
    for (int k = from; k < to; ++k)
    {
        const auto at = (size_t) k;
        if (f.crossfading[at])
            y[at] = yOld[at] * f.oldGain[at] + y[at] * f.newGain[at];
        else
            yOld[at] = 0.0f;
    }
}

// The right tap's Haas copy, 8 ms late, blended in by the stereo mode.
void RackDelay::runHaas (int count) noexcept
{
    auto& f = frames;
    Lane late;
    if (haasLine.canPopBlock (count))
        haasLine.popThenPushBlock (0, f.y[1].data(), late.data(), count);
    else
        for (int k = 0; k < count; ++k)
        {
            haasLine.pushSample (0, f.y[1][(size_t) k]);
            late[(size_t) k] = haasLine.popSample (0);
        }
    for (int k = 0; k < count; ++k)
    {
        const auto at = (size_t) k;
        f.tap[1][at] = (1.0f - f.haas[at]) * f.y[1][at] + f.haas[at] * late[at];
    }
}

// The feedback path of planned samples [from, to), once high-passed: driven, soft-clipped and
// written back with the input.
void RackDelay::feedBack (int channels, int from, int to) noexcept
{
    auto& f = frames;
    auto& v = f.highPassed;
    for (int c = 0; c < channels; ++c)
    {
        auto& w = v[(size_t) c];
        const auto& x = f.x[(size_t) c];
        // Two passes: in one, the compiler's paths for a zeroed sample keep it from vectorising.
        for (int k = from; k < to; ++k)
            w[(size_t) k] = finiteOr (finiteOr (w[(size_t) k], 0.0f) * f.drive[(size_t) k], 0.0f);
        for (int k = from; k < to; ++k)
        {
            const auto at = (size_t) k;
            w[at] = finiteOr (x[at] + f.feedbackGain[at] * feedbackSoftClip (w[at]) * f.feedbackScale[at], 0.0f);
        }
    }
    lineLeft.skipBlock (0, v[0].data() + from, to - from);
    if (channels >= 2)
        lineRight.skipBlock (0, v[1].data() + from, to - from);
}

// The taps fed back through each channel's high-pass, the one recurrence of the path.
void RackDelay::highPassFeedback (int channels, int from, int to) noexcept
{
    if (channels >= 2)
        filterRun<2, false, true> (from, to);
    else
        filterRun<1, false, true> (from, to);
}

// Fades, limiter and mix of the filtered taps of the planned samples into the output.
void RackDelay::shapeAndMix (const BlockInputs& b, int start, int count) noexcept
{
    auto& f = frames;
    auto& wet = f.filtered;
    shapeWet (b.channels, count, wet);
    for (int c = 0; c < b.channels; ++c)
    {
        const auto ch = (size_t) c;
        float* out = b.out[c] + start;
        for (int k = 0; k < count; ++k)
        {
            const auto at = (size_t) k;
            // The dry path uses the sanitised input; it equals the dry copy for finite input.
            const float dry = f.x[ch][at];
            const float mixed = f.dryGain[at] * dry + f.wetGain[at] * wet[ch][at];
            out[k] = dry + (mixed - dry) * f.power[at];
        }
    }
}

// The taps through the tone filters (darker through a synced division jump) in runs of one
// cutoff; withFeedback, the feedback's high-passes in the same pass, so that the recurrences
// of both channels and both paths overlap.
void RackDelay::filterTaps (int channels, int count, bool withFeedback) noexcept
{
    auto& f = frames;
    for (int c = 0; c < channels; ++c)
    {
        const auto& tap = c == 0 ? f.y[0] : f.tap[1];
        for (int k = 0; k < count; ++k)
            f.filtered[(size_t) c][(size_t) k] = finiteOr (tap[(size_t) k], 0.0f);
    }
    for (int from = 0; from < count;)
    {
        const bool dark = f.darkTone[(size_t) from];
        int to = from + 1;
        while (to < count && f.darkTone[(size_t) to] == dark)
            ++to;
        for (int c = 0; c < channels; ++c)
            setToneCutoff (c, dark ? darkToneCutoffHz : toneCutoffHz);
        if (channels >= 2)
            withFeedback ? filterRun<2, true, true> (from, to) : filterRun<2, true, false> (from, to);
        else
            withFeedback ? filterRun<1, true, true> (from, to) : filterRun<1, true, false> (from, to);
        from = to;
    }
}

// The tone filters over the sanitised taps and the feedback's high-passes over the taps (a
// division jump, always planned alone, feeds back only the old tap) of planned samples
// [from, to). Each filter is held in a local of its own so that its state stays in registers.
template <int Channels, bool Tone, bool Feedback>
void RackDelay::filterRun (int from, int to) noexcept
{
    auto& f = frames;
    orv::TptLowPass toneLeft = toneFilter[0], toneRight = toneFilter[1];
    Biquad highLeft = feedbackHighPass[0], highRight = feedbackHighPass[1];
    const auto& source = f.divisionJump[(size_t) from] ? f.yOld : f.y;
    for (int k = from; k < to; ++k)
    {
        const auto at = (size_t) k;
        if constexpr (Tone)
            f.filtered[0][at] = toneLeft.processSample (f.filtered[0][at]);
        if constexpr (Feedback)
            f.highPassed[0][at] = highLeft.processSample (source[0][at]);
        if constexpr (Tone && Channels >= 2)
            f.filtered[1][at] = toneRight.processSample (f.filtered[1][at]);
        if constexpr (Feedback && Channels >= 2)
            f.highPassed[1][at] = highRight.processSample (source[1][at]);
    }
    if constexpr (Tone)
        toneFilter = { toneLeft, toneRight };
    if constexpr (Feedback)
        feedbackHighPass = { highLeft, highRight };
}

// The filtered echoes faded, ducked, muted through a division jump and limited, in place.
void RackDelay::shapeWet (int channels, int count, std::array<Lane, 2>& x) noexcept
{
    auto& f = frames;
    if (firstWetPending)
        noteFirstWet (channels, count, x);
    std::array<Lane, 2> wet, gain;
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < count; ++k)
        {
            const auto at = (size_t) k, ch = (size_t) c;
            wet[ch][at] = x[ch][at] * f.fade[at] * f.duck[at];
        }
    // A division jump's sample is planned alone.
    if (f.divisionJump[0])
    {
        jassert (count == 1);
        for (int c = 0; c < channels; ++c)
            waitForZero (c, x[(size_t) c][0], wet[(size_t) c][0]);
    }
    // Instant-attack limiter with a 200 ms release keeps the echoes below -0.01 dBFS.
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < count; ++k)
        {
            const auto at = (size_t) k, ch = (size_t) c;
            const float a = std::fabs (wet[ch][at]);
            gain[ch][at] = a > ceiling ? ceiling / (a + 1.0e-12f) : 1.0f;
        }
    limit (channels, count, wet, gain, x);
}

// The first echo that is not silent starts the wet fade-in (from the next block on).
void RackDelay::noteFirstWet (int channels, int count, const std::array<Lane, 2>& x) noexcept
{
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < count; ++k)
            if (std::fabs (x[(size_t) c][(size_t) k]) > 1.0e-5f)
            {
                firstWetPending = false;
                orv::setSmoothedTarget (wetFade, 1.0f);
                return;
            }
}

// A division jump's channel reopens at its first zero crossing (or a near-silent sample);
// until then its echoes are muted.
void RackDelay::waitForZero (int c, float filtered, float& wet) noexcept
{
    const auto ch = (size_t) c;
    const float prev = previousWet[ch];
    if (waitingForZero[ch]
        && (std::fabs (filtered) < 1.0e-4f || (prev <= 0.0f && 0.0f < filtered) || (prev >= 0.0f && 0.0f > filtered)))
    {
        waitingForZero[ch] = false;
        waitCounter[ch] = 0;
    }
    wet *= frames.mute[0];
    previousWet[ch] = filtered;
}

// The limiter's gain follows each sample's limit at once and recovers towards 1; at rest at
// 1 with nothing to limit, it stays there and the echoes pass unchanged.
void RackDelay::limit (int channels, int count, const std::array<Lane, 2>& wet, const std::array<Lane, 2>& gain,
                       std::array<Lane, 2>& out) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const auto ch = (size_t) c;
        bool limiting = false;
        for (int k = 0; k < count; ++k)
            limiting |= gain[ch][(size_t) k] < 1.0f;
        if (limiterGain[ch] == 1.0f && ! limiting)
        {
            std::copy (wet[ch].begin(), wet[ch].begin() + count, out[ch].begin());
            continue;
        }
        float lg = limiterGain[ch];
        for (int k = 0; k < count; ++k)
        {
            const auto at = (size_t) k;
            if (gain[ch][at] < lg)
                lg = gain[ch][at];
            else
                lg += release * (1.0f - lg);
            out[ch][at] = wet[ch][at] * lg;
        }
        limiterGain[ch] = lg;
    }
}
