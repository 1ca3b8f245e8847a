#include "DSP/RackChorus.h"

#include "DSP/RackRamps.h"
#include "DSP/SmoothingCompat.h"

#include <cmath>

using rack::clampf;
using rack::lerp;
using rack::nearest;
using rack::setRampAt;

namespace
{
constexpr float shelfHz = 14000.0f;
constexpr float shelfGain = 0.70794578f; // 10^(-0.15), -3 dB
constexpr float rightCentreOffsetMs = 0.9f;

using orv::math::finiteOr;

float mean (const float* v) noexcept { return (v[0] + v[1]) * 0.5f; }
} // namespace

RackChorus::RackChorus() = default;

RackChorus::VoiceSettings RackChorus::voiceSettingsFor (float rateHz, float depthAmount) noexcept
{
    const float r = clampf (rateHz, 0.0f, 10.0f);
    const float d = clampf (depthAmount, 0.0f, 1.0f);
    VoiceSettings v;
    v.leftRate = clampf (1.1f * r, 0.02f, 10.0f);
    v.leftDepth = clampf (1.35f * d, 0.0f, 1.0f);
    v.rightRate = clampf (1.035f * v.leftRate + 0.03f, 0.02f, 10.0f);
    v.rightDepth = clampf (1.18f * v.leftDepth, 0.0f, 1.0f);
    return v;
}

void RackChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double fs = spec.sampleRate;
    maximumBlockSize = spec.maximumBlockSize;
    sampleRate = fs;
    const juce::dsp::ProcessSpec mono { fs, spec.maximumBlockSize, 1 };

    for (auto& f : shelf)
    {
        f.setDesign (juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (fs, rack::belowNyquist (shelfHz, fs), 0.707f, shelfGain));
        f.reset();
    }

    lastLeftRate = lastLeftDepth = lastCentreDelay = -1.0f;
    lastFeedback = -2.0f;

    for (auto* v : { &voiceLeft, &voiceRight })
    {
        v->prepare (mono);
        v->reset();
    }
    voiceLeft.setCentreDelay (clampf (centreDelayMs, 1.0f, 100.0f));
    voiceRight.setCentreDelay (clampf (centreDelayMs + rightCentreOffsetMs, 1.0f, 100.0f));
    voiceLeft.setDepth (0.25f);
    voiceRight.setDepth (0.295f);
    voiceLeft.setRate (0.15f);
    voiceRight.setRate (0.15525f);
    voiceLeft.setFeedback (feedback);
    voiceRight.setFeedback (feedback);
    voiceLeft.setMix (1.0f);
    voiceRight.setMix (1.0f);

    offsetLine.setMaximumDelayInSamples ((int) std::ceil (0.005 * fs) + 8);
    offsetLine.prepare (mono);
    offsetLine.reset();
    offsetLine.setDelay ((float) juce::jlimit (0, offsetLine.getMaximumDelayInSamples(), nearest (0.00045 * fs)));

    auto length = [fs] (juce::SmoothedValue<float>& r, double seconds) { r.reset ((int) std::floor (fs * seconds)); };
    length (rate, 0.023);
    length (depth, 0.023);
    length (mix, 0.023);
    length (power, 0.02);
    length (positionFade, 0.035);
    length (spread, 0.023);
    setRampAt (power, 0.0f);
    setRampAt (positionFade, 1.0f);
    setRampAt (spread, 0.2f);

    dryBuffer.setSize (2, (int) std::max<juce::uint32> (1, maximumBlockSize), false, true, false);
    wetBuffer.setSize (2, (int) std::max<juce::uint32> (1, maximumBlockSize), false, true, false);
    dryBuffer.clear();
    wetBuffer.clear();

    position = switchPending = pendingPosition = positionInitialised = restartPending = false;
    offResetPending = onLatch = waiting = mixActive = false;
    restartCounter = waitCounter = 0;
    mixSetting = 0.5f;
    lastMixValue = -1.0f;
}

void RackChorus::reset()
{
    pendingPosition = position;
    waitCounter = 0;
    mixActive = false;
    setRampAt (power, 0.0f);
    switchPending = restartPending = positionInitialised = offResetPending = waiting = false;
    restartCounter = 0;
    setRampAt (positionFade, 1.0f);
    for (auto& f : shelf)
        f.reset();
    voiceLeft.reset();
    voiceRight.reset();
    offsetLine.reset();
    dryBuffer.clear();
    wetBuffer.clear();
    setRampAt (spread, 0.2f);
}

void RackChorus::setControls (float rateHz, float depthAmount, float mixAmount) noexcept
{
    mixSetting = clampf (mixAmount, 0.0f, 1.0f);
    mixActive = mixSetting > 0.0001f;
    orv::setSmoothedTarget (rate, clampf (rateHz, 0.0f, 10.0f));
    orv::setSmoothedTarget (depth, clampf (depthAmount, 0.0f, 1.0f));
    orv::setSmoothedTarget (mix, mixSetting);
}

void RackChorus::startWait() noexcept
{
    onLatch = true;
    waiting = true;
    setRampAt (power, 0.0f);
    // The voices fill for their centre delay plus 14 ms before the chorus is heard.
    waitCounter = std::max (nearest (std::max (sampleRate, 1.0) * (centreDelayMs + 14.0f) / 1000.0), 0);
}

void RackChorus::applyPendingPosition() noexcept
{
    positionFade.setCurrentAndTargetValue (0.0f);
    position = pendingPosition;
    switchPending = false;
    for (auto& f : shelf)
        f.reset();
    voiceLeft.reset();
    voiceRight.reset();
    offsetLine.reset();
    wetBuffer.clear();
    restartCounter = std::max (nearest ((centreDelayMs + 24.0f) * sampleRate / 1000.0), 1);
    restartPending = true;
}

bool RackChorus::isActive() const noexcept
{
    return offResetPending || waiting || waitCounter > 0 || power.isSmoothing() || positionFade.isSmoothing()
           || mix.isSmoothing() || onLatch || power.getTargetValue() > 0.0001f;
}

void RackChorus::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& out = context.getOutputBlock();
    const int n = (int) out.getNumSamples();
    const int N = std::min (2, (int) out.getNumChannels());
    const int nIn = (int) context.getInputBlock().getNumChannels();
    if (N < 1 || n < 1 || n > (int) maximumBlockSize)
        return;

    juce::ScopedNoDenormals noDenormals;
    startDueFades (n);

    float* dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };
    for (int c = 0; c < N; ++c)
        juce::FloatVectorOperations::copy (dry[c], out.getChannelPointer ((size_t) c), n);
    if (N == 1)
        juce::FloatVectorOperations::copy (dry[1], dry[0], n);

    const BlockRamps r = advanceRamps (n);
    const float a = clampf (mean (r.mix) * mean (r.power) * mean (r.fade), 0.0f, 1.0f);
    const bool rampsMoving = power.isSmoothing() || positionFade.isSmoothing() || mix.isSmoothing();
    if (offResetPending && ! waiting && a <= 1.0e-6f && ! rampsMoving)
    {
        reset();
        offResetPending = false;
        return;
    }
    if (! onLatch && ! waiting && ! switchPending && ! restartPending && a <= 1.0e-6f && ! rampsMoving)
        return;

    updateSpread (N, nIn, n);
    updateVoices (r);
    renderWet (n, r);

    if (waiting && waitCounter > 0)
    {
        waitCounter = std::max (waitCounter - n, 0);
        if (waitCounter == 0 && onLatch)
        {
            waiting = false;
            orv::setSmoothedTarget (power, 1.0f);
        }
        return; // output stays dry while the voices fill
    }
    mixInto (out, N, n, r);
}

// The fades that wait for the block start: back in after a position switch's restart, and
// in once the voices have filled.
void RackChorus::startDueFades (int n) noexcept
{
    if (restartPending)
    {
        restartCounter = std::max (restartCounter - n, 0);
        if (restartCounter == 0)
        {
            orv::setSmoothedTarget (positionFade, 1.0f);
            restartPending = false;
        }
    }
    if (waiting && waitCounter < 1)
    {
        waiting = false;
        if (onLatch)
            orv::setSmoothedTarget (power, 1.0f);
    }
}

RackChorus::BlockRamps RackChorus::advanceRamps (int n) noexcept
{
    BlockRamps r;
    advanceRampOverBlock (power, n, r.power[0], r.power[1]);
    advanceRampOverBlock (mix, n, r.mix[0], r.mix[1]);
    advanceRampOverBlock (positionFade, n, r.fade[0], r.fade[1]);
    advanceRampOverBlock (rate, n, r.rate[0], r.rate[1]);
    advanceRampOverBlock (depth, n, r.depth[0], r.depth[1]);
    advanceRampOverBlock (spread, n, r.spread[0], r.spread[1]);
    return r;
}

// Spread of the right offset: small when both channels carry the same signal.
void RackChorus::updateSpread (int channels, int inputChannels, int n) noexcept
{
    float spreadTarget = 0.2f;
    if (channels >= 2 && inputChannels <= 1)
        spreadTarget = 0.05f;
    else
    {
        const float* dryLeft = dryBuffer.getReadPointer (0);
        const float* dryRight = dryBuffer.getReadPointer (1);
        double D = 0.0, S = 0.0;
        for (int i = 0; i < std::min (32, n); ++i)
        {
            const double l = finiteOr (dryLeft[i], 0.0f), r = finiteOr (dryRight[i], 0.0f);
            D += std::abs (l - r);
            S += std::abs (l) + std::abs (r);
        }
        const double ratio = S > 1.0e-9 ? D / S : 0.0;
        spreadTarget = ratio < 0.0001 ? 0.05f : 0.2f;
    }
    orv::setSmoothedTarget (spread, spreadTarget);
}

void RackChorus::updateVoices (const BlockRamps& r) noexcept
{
    const auto vs = voiceSettingsFor (mean (r.rate), mean (r.depth));
    if (vs.leftRate == lastLeftRate && vs.leftDepth == lastLeftDepth && centreDelayMs == lastCentreDelay && feedback == lastFeedback)
        return;
    voiceLeft.setRate (vs.leftRate);
    voiceRight.setRate (vs.rightRate);
    voiceLeft.setDepth (vs.leftDepth);
    voiceRight.setDepth (vs.rightDepth);
    voiceLeft.setCentreDelay (clampf (centreDelayMs, 1.0f, 100.0f));
    voiceRight.setCentreDelay (clampf (centreDelayMs + rightCentreOffsetMs, 1.0f, 100.0f));
    voiceLeft.setFeedback (feedback);
    voiceRight.setFeedback (1.2f * feedback);
    voiceLeft.setMix (1.0f);
    voiceRight.setMix (1.0f);
    lastLeftRate = vs.leftRate;
    lastLeftDepth = vs.leftDepth;
    lastCentreDelay = centreDelayMs;
    lastFeedback = feedback;
}

// The wet path: each channel's voice, the soft shelf, then the right channel's offset.
void RackChorus::renderWet (int n, const BlockRamps& r) noexcept
{
    float* wet[2] = { wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1) };
    juce::FloatVectorOperations::copy (wet[0], dryBuffer.getReadPointer (0), n);
    juce::FloatVectorOperations::copy (wet[1], dryBuffer.getReadPointer (1), n);
    {
        juce::dsp::AudioBlock<float> leftBlock (&wet[0], 1, (size_t) n);
        juce::dsp::AudioBlock<float> rightBlock (&wet[1], 1, (size_t) n);
        voiceLeft.process (juce::dsp::ProcessContextReplacing<float> (leftBlock));
        voiceRight.process (juce::dsp::ProcessContextReplacing<float> (rightBlock));
    }

    for (int i = 0; i < n; ++i)
    {
        wet[0][i] = shelf[0].processSample (finiteOr (wet[0][i], 0.0f));
        wet[1][i] = shelf[1].processSample (finiteOr (wet[1][i], 0.0f));
    }
    shelf[0].snapToZero();
    shelf[1].snapToZero();
    offsetRight (n, r);
}

// The right channel blended with its copy 0.45 ms late, a chunk at a time when the line
// can serve it before it is written (the same samples as one push and pop after another).
void RackChorus::offsetRight (int n, const BlockRamps& r) noexcept
{
    float* w = wetBuffer.getWritePointer (1);
    std::array<float, 32> late;
    for (int from = 0; from < n;)
    {
        int length = std::min (n - from, (int) late.size());
        while (length > 1 && ! offsetLine.canPopBlock (length))
            length /= 2;
        if (offsetLine.canPopBlock (length))
            offsetLine.popThenPushBlock (0, w + from, late.data(), length);
        else
        {
            offsetLine.pushSample (0, w[from]);
            late[0] = offsetLine.popSample (0);
        }
        for (int k = 0; k < length; ++k)
        {
            const int i = from + k;
            const float o = finiteOr (late[(size_t) k], w[i]);
            const float s = clampf (lerp (r.spread[0], r.spread[1], rack::blockFraction (i, n)), 0.0f, 1.0f);
            w[i] = (1.0f - s) * w[i] + s * o;
        }
        from += length;
    }
}

void RackChorus::mixInto (const juce::dsp::AudioBlock<float>& out, int channels, int n, const BlockRamps& r) noexcept
{
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };
    const float* wet[2] = { wetBuffer.getReadPointer (0), wetBuffer.getReadPointer (1) };
    float* outL = out.getChannelPointer (0);
    float* outR = channels >= 2 ? out.getChannelPointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const float t = rack::blockFraction (i, n);
        const float x = clampf (lerp (r.mix[0], r.mix[1], t) * lerp (r.power[0], r.power[1], t) * lerp (r.fade[0], r.fade[1], t), 0.0f, 1.0f);
        if (x != lastMixValue)
        {
            lastMixValue = x;
            mixDryGain = std::cos (x * rack::halfPi);
            mixWetGain = std::sin (x * rack::halfPi);
        }
        const float dl = finiteOr (dry[0][i], 0.0f);
        const float wl = finiteOr (wet[0][i], 0.0f);
        outL[i] = mixDryGain * dl + mixWetGain * wl;
        if (outR != nullptr)
        {
            const float dr = finiteOr (dry[1][i], dl);
            const float wr = finiteOr (wet[1][i], wl);
            outR[i] = mixDryGain * dr + mixWetGain * wr;
        }
    }
}
