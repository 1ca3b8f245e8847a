/*
 * Mixes the input with a reverb made by two feedback cores. Each block is copied to a dry buffer
 * and, scaled, to a send buffer, which passes a crossfading predelay and then the main core; while
 * the tail is open a second core gets the same predelayed signal. The returns are summed, filtered
 * and mixed with the dry copy. The ramps advance once per processed block, before the stages that
 * use their first and last values. A core that puts out non-finite samples is reset and muted for
 * a while as the rest carries on, and without the memory prepared the input passes through.
 */
#include "DSP/RackReverb.h"

#include "DSP/RackRamps.h"
#include "DSP/SmoothingCompat.h"

#include <cmath>

using rack::clampf;
using rack::lerp;
using rack::nearest;
using rack::setRampAt;

namespace
{
constexpr float mainReturnGain = 0.7943282f; // -2 dB
constexpr float tailReturnGain = 0.5623413f; // -5 dB
// Bound on the cores' samples before their gain, far above full scale so that normal levels never
// reach it.
constexpr float coreOutputLimit = 96.0f;
constexpr float defaultPredelayMs = 22.0f;
constexpr int toneChunk = 32;
constexpr int predelayChunk = 32; // steady predelay chunks, read before they are written


// Read in pairs with the levels below: seconds here, decibels there. The times must rise strictly,
// because the search takes the first one not below T and the interpolation divides by the log of
// the ratio between neighbours.
const float decayTimes[16] = { 0.1f, 0.13f, 0.17f, 0.22f, 0.3f, 0.4f, 0.55f, 0.75f, 1.0f, 1.4f, 2.0f, 2.8f, 4.0f, 5.6f, 8.0f, 10.0f };
const float decayLevels[16] = { 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 11.44f, 9.54f, 7.44f, 5.55f, 3.63f, 2.06f, 0.47f, -1.47f };

using orv::math::finiteOr;

// A ramp whose first and last values are equal gives the same lerp at every fraction 0..1.
inline bool isSteady (const float* firstLast) noexcept { return firstLast[0] == firstLast[1]; }

// The main and tail voicings: the core defaults with the fields the reverb sets.
void setMainVoicing (FdnReverbParams& p)
{
    // Starting from the defaults clears what an earlier voicing left. The fields that depend on
    // the decay setting are filled in by voiceMainCore.
    p = FdnReverbParams {};
    p.damping = 0.3f;
    p.width = 1.8f;
    p.diffusion = 0.8f;
    p.modRate = 0.23f;
    p.modDepth = 0.6f;
    p.bassMultiplier = 1.44f;
    p.crossover = 0.34f;
    p.inputBrightness = 0.62f;
    p.highDamping = 0.54f;
    p.density = 0.5f;
    p.seed = 0.37f;
    p.decayMidSeconds = 4.0f;
    p.decayMaxSeconds = 10.0f;
    p.loopDelayMs = 61.4f;
    p.outputTap1Ms = 61.0f;
    p.outputTap2Ms = 137.0f;
    p.outputTap3Ms = 93.0f;
    p.outputTap4Ms = 163.0f;
    p.loopAllpass1Ms = 37.57f;
    p.loopAllpass2Ms = 31.5f;
    p.loopAllpass2Coef = 0.49f;
    p.loopAllpass3Ms = 76.5f;
    p.loopAllpass3Coef = -0.34f;
    p.loopAllpass1ModScale = 1.0555555f;
    p.loopAllpass3ModScale = 0.6666666f;
    p.sideAllpass1Ms = 2.2f;
    p.earlyTap1Ms = 2.4f;
    p.earlyTap2Ms = 5.1f;
    p.earlyTap3Ms = 7.9f;
    p.earlyTap4Ms = 11.3f;
    p.earlyTap5Ms = 15.6f;
    p.diffuseLevelOffset = 0.12f;
    p.earlyTap1Gain = 0.34f;
    p.earlyTap2Gain = 0.25f;
    p.earlyTap3Gain = 0.2f;
    p.earlyTap4Gain = 0.17f;
    p.earlyTap5Gain = 0.13f;
    p.earlyTap4RightGain = -0.18f;
    p.echoTap1Gain = 0.15f;
    p.echoTap2Gain = 0.09f;
    p.outputLowpassOffset = 0.33f;
    p.inputGain = 1.25f;
    p.tailDelayMs = 104.0f;
    p.tailDiffusion = 1.0f;
}

void setTailVoicing (FdnReverbParams& p)
{
    // Only the fixed part of the tail voicing; prepareTailCore sets the fields that follow the
    // tail amount.
    p = FdnReverbParams {};
    p.damping = 0.36f;
    p.width = 1.98f;
    p.modRate = 0.21f;
    p.modDepth = 0.36f;
    p.bassMultiplier = 0.78f;
    p.crossover = 0.24f;
    p.inputBrightness = 0.76f;
    p.highDamping = 0.78f;
    p.density = 0.3f;
    p.seed = 0.79f;
    // These three times are repeated as plain numbers in prepare and prepareTailCore, where the
    // decay value is worked out from them, so change them together.
    p.decayMinSeconds = 1.2f;
    p.decayMidSeconds = 4.6f;
    p.decayMaxSeconds = 6.0f;
    p.loopDelayMs = 84.0f;
    p.outputTap1Ms = 46.0f;
    p.outputTap2Ms = 71.0f;
    p.outputTap3Ms = 63.0f;
    p.outputTap4Ms = 101.0f;
    p.loopAllpass1Ms = 37.57f;
    p.loopAllpass2Ms = 31.5f;
    p.loopAllpass2Coef = 0.44f;
    p.loopAllpass3Ms = 76.0f;
    p.loopAllpass3Coef = -0.36f;
    p.loopAllpass1ModScale = 0.774074f;
    p.loopAllpass3ModScale = 0.4888889f;
    p.sideAllpass1Ms = 2.2f;
    p.earlyTap1Ms = 1.75f;
    p.earlyTap2Ms = 3.95f;
    p.earlyTap3Ms = 6.4f;
    p.earlyTap4Ms = 8.9f;
    p.earlyTap5Ms = 12.4f;
    p.diffuseLevelOffset = 0.03f;
    p.earlyTap1Gain = 0.56f;
    p.earlyTap2Gain = 0.38f;
    p.earlyTap3Gain = 0.27f;
    p.earlyTap4Gain = 0.21f;
    p.earlyTap5Gain = 0.14f;
    p.earlyTap4RightGain = -0.3f;
    p.echoTap1Gain = 0.17f;
    p.echoTap2Gain = 0.11f;
    p.outputLowpassOffset = 0.38f;
    p.inputGain = 1.08f;
    p.tailDelayMs = 176.0f;
    p.levelDb = 0.0f;
}
} // namespace

RackReverb::RackReverb()
{
    setMainVoicing (mainParams);
    setTailVoicing (tailParams);
}

// Interpolates the level over the logarithm of time. For T = 1.2 the interval is 1.0 to 1.4 s, f
// is 0.182 / 0.336 = 0.54 and the result about 10.4 dB. Times above 10 s keep the start value i =
// 14 and clamp to -1.47 dB; times below 0.1 s clamp to 12 dB.
float RackReverb::decayOutputLevelDb (float T) noexcept
{
    int i = 14;
    for (int s = 0; s < 15; ++s)
        if (T <= decayTimes[s + 1])
        {
            i = s;
            break;
        }
    const float f = clampf (std::log (T / decayTimes[i]) / std::log (decayTimes[i + 1] / decayTimes[i]), 0.0f, 1.0f);
    return decayLevels[i] + (decayLevels[i + 1] - decayLevels[i]) * f;
}

// Runs from 1.2 s at t = 0 to 6 s at t = 1, the decay limits of the tail voicing; t = 0.5 gives
// about 3 s.
float RackReverb::tailSeconds (float t) noexcept
{
    return 1.2f + 4.8f * std::pow (t, 1.4f);
}

void RackReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double fs = spec.sampleRate;
    sampleRate = fs;
    maximumBlockSize = (int) spec.maximumBlockSize;
    preparedChannels = (int) spec.numChannels;

    // Sets the ramp's length in samples and then puts it at rest, so nothing glides in the first
    // block. 0.023 s at 48 kHz is 1104 samples.
    auto ramp = [fs] (juce::SmoothedValue<float>& r, double seconds, float value)
    {
        r.reset ((int) std::floor (fs * seconds));
        setRampAt (r, value);
    };
    ramp (tail, 0.08, 0.0f);
    ramp (tailSend, 0.065, 0.0f);
    ramp (tailReturn, 0.08, 0.0f);
    // Starts at zero, so the unit counts as inactive until it is switched on.
    ramp (power, 0.03, 0.0f);
    ramp (send, 0.012, 1.0f);
    ramp (mix, 0.023, 0.0f);
    ramp (wetFade, 0.023, 1.0f);
    ramp (highPassHz, 0.023, 100.0f);
    ramp (lowPassHz, 0.023, 8000.0f);
    ramp (predelayMsRamp, 0.12, defaultPredelayMs);
    ramp (decay, 0.11, 0.5f);
    ramp (mainGain, 0.12, 1.0f);
    ramp (tailGain, 0.12, 1.0f);

    predelayMs = defaultPredelayMs;
    // Both lines start at the same delay, 1056 samples at 48 kHz, so no crossfade is due at the
    // start.
    activePredelay = targetPredelay = predelayFrom = predelayTo = lineADelay = lineBDelay = (float) (fs * defaultPredelayMs / 1000.0);
    // 60 ms, 2880 samples at 48 kHz. The minimum of 1 matters because predelaySample divides by
    // it.
    predelayFadeLength = std::max (nearest (0.06 * fs), 1);
    predelayCooldownLength = std::max (nearest (0.006 * fs), 1);
    predelayFadeCounter = predelayCooldown = 0;
    lineAActive = true;
    // Outside the 0..1 range of both amounts, so the first block computes the voicings.
    cachedDecay = cachedTail = -1.0f;
    cachedHighPassHz = cachedLowPassHz = -1.0f;

    setMainVoicing (mainParams);
    setTailVoicing (tailParams);
    tailParams.decay = logTaperMap (1.2f, 1.2f, 4.6f, 6.0f);

    // 0.9 s of silence after a core fault, 43200 samples at 48 kHz.
    recoveryHold = std::max (nearest (0.9 * fs), 1);
    mainRecovery = tailRecovery = 0;
    lastGoodMain = lastGoodTail = { 0.0f, 0.0f };
    tailRunning = tailCoreLive = false;
    holdSamples = 0;
    channelCount = 0;
    offPending = false;
    injectMainFault = injectTailFault = false;
    equalPower.reset();

    // The cores need about 23 s of lines each at the rate; when that memory is not there
    // the unit passes its input through instead of failing the host's prepare.
    available = false;
    try
    {
        // At least one sample and one channel, so channel 0 of the buffers exists.
        const int blockSamples = std::max (1, maximumBlockSize);
        const int channels = std::max (1, preparedChannels);
        sendBuffer.setSize (channels, blockSamples, false, true, false);
        dryBuffer.setSize (channels, blockSamples, false, true, false);
        tailSendBuffer.setSize (channels, blockSamples, false, true, false);
        sendBuffer.clear();
        dryBuffer.clear();
        tailSendBuffer.clear();

        if (mainCore.prepare (fs) && tailCore.prepare (fs))
        {
            const juce::dsp::ProcessSpec lineSpec { fs, spec.maximumBlockSize, (juce::uint32) channels };
            // The longest setting is 200 ms, 9600 samples at 48 kHz; the extra 5 ms and 8 samples
            // leave room above it.
            const int predelayMaximum = (int) std::ceil (0.205 * fs) + 8;
            for (auto* line : { &predelayLineA, &predelayLineB })
            {
                line->setMaximumDelayInSamples (predelayMaximum);
                line->prepare (lineSpec);
            }
            available = true;
        }
    }
    catch (const std::exception&)
    {
        available = false;
    }
    if (! available)
    {
        mainCore.prepare (1.0); // releases the large lines
        tailCore.prepare (1.0);
        for (auto* line : { &predelayLineA, &predelayLineB })
            line->setMaximumDelayInSamples (0);
    }

    for (size_t c = 0; c < 2; ++c)
    {
        highPass[c].prepare (fs);
        highPass[c].setResonance (0.707f);
        // The same corners the ramps start from; at a rate of 8 kHz the 8000 Hz low-pass would be
        // held at 3600 Hz.
        highPass[c].setCutoffFrequency (rack::belowNyquist (100.0f, fs));
        lowPass[c].prepare (fs);
        lowPass[c].setResonance (0.707f);
        lowPass[c].setCutoffFrequency (rack::belowNyquist (8000.0f, fs));
    }

    if (available)
    {
        mainCore.setParameters (mainParams);
        tailCore.setParameters (tailParams);
    }
}

// Clears everything that sounds. The power, mix, corner and decay ramps keep their values, and so
// does holdSamples, which startReverb sets after calling this.
void RackReverb::reset()
{
    // With this cleared and wetFade at rest, isActive turns false as soon as power rests at zero;
    // that is how the unit ends its own fade-out.
    offPending = false;
    mainCore.reset();
    tailCore.reset();
    predelayLineA.reset();
    predelayLineB.reset();
    for (size_t c = 0; c < 2; ++c)
    {
        highPass[c].reset();
        lowPass[c].reset();
    }
    for (auto* r : { &wetFade, &mainGain, &tailGain, &send })
        setRampAt (*r, 1.0f);
    channelCount = 0;
    tailRunning = tailCoreLive = false;
    lastGoodMain = lastGoodTail = { 0.0f, 0.0f };
    mainRecovery = tailRecovery = 0;
    cachedHighPassHz = cachedLowPassHz = -1.0f;
    // Lands on the latest setting, so an unfinished predelay glide does not go on after the reset.
    setRampAt (predelayMsRamp, predelayMs);
    activePredelay = predelayFrom = predelayTo = lineADelay = lineBDelay = targetPredelay;
    predelayFadeCounter = predelayCooldown = 0;
    lineAActive = true;
    sendBuffer.clear();
    dryBuffer.clear();
    tailSendBuffer.clear();
    // Unlike the gains above, these go to zero: the tail stays closed until new targets are set.
    for (auto* r : { &tail, &tailSend, &tailReturn })
        setRampAt (*r, 0.0f);
}

// Tests the power target and not only its current value, so the unit runs from the first block
// after a switch-on, when the ramp is still at zero.
bool RackReverb::isActive() const noexcept
{
    return offPending || tailRunning || power.isSmoothing() || power.getTargetValue() > 0.0001f || wetFade.isSmoothing();
}

// Output channels from the first on carry their input.
void RackReverb::copyInputToOutput (const juce::dsp::ProcessContextReplacing<float>& context, int first) noexcept
{
    auto& out = context.getOutputBlock();
    const auto& in = context.getInputBlock();
    const int nIn = (int) in.getNumChannels();
    const int n = (int) out.getNumSamples();
    for (int c = first; c < (int) out.getNumChannels(); ++c)
    {
        float* dst = out.getChannelPointer ((size_t) c);
        if (nIn < 1)
            juce::FloatVectorOperations::clear (dst, n);
        else
        {
            // Missing input channels repeat the last one, so a mono input reaches each output.
            // When source and destination are the same memory there is nothing to copy.
            const float* src = in.getChannelPointer ((size_t) std::min (c, nIn - 1));
            if (src != dst)
                juce::FloatVectorOperations::copy (dst, src, n);
        }
    }
}

// Longer decays open both corners: at d = 1 a high-pass of 100 Hz becomes 66 Hz and a low-pass of
// 8000 Hz becomes 9800 Hz; at d = 0 both stay as set.
void RackReverb::tuneFilters (float d, float hpHz, float lpHz) noexcept
{
    const float D = std::pow (d, 1.1f);
    const float hp = clampf ((1.0f - 0.34f * D) * clampf (hpHz, 20.0f, 20000.0f), 20.0f, 20000.0f);
    // The low-pass stays at least 20 Hz above the high-pass: settings of 10000 Hz and 500 Hz at d
    // = 0 give a low-pass of 10020 Hz.
    const float lp = std::fmax (clampf (clampf (lpHz, 20.0f, 20000.0f) + 1800.0f * D, 20.0f, 20000.0f), hp + 20.0f);
    // Retunes only when a corner has moved. Setting the cached values to -1 forces it, as no
    // corner is below 20 Hz.
    if (hp != cachedHighPassHz || lp != cachedLowPassHz)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            highPass[c].setCutoffFrequency (rack::belowNyquist (hp, sampleRate));
            lowPass[c].setCutoffFrequency (rack::belowNyquist (lp, sampleRate));
        }
        cachedHighPassHz = hp;
        cachedLowPassHz = lp;
    }
}

// Both channels in one loop, their filters held in locals: the feedback chains overlap.
void RackReverb::filterRange (int start, int length) noexcept
{
    const int channels = std::min (2, preparedChannels);
    auto hp = highPass;
    auto lp = lowPass;
    float* w0 = sendBuffer.getWritePointer (0) + start;
    if (channels > 1)
    {
        float* w1 = sendBuffer.getWritePointer (1) + start;
        for (int i = 0; i < length; ++i)
        {
            w0[i] = lp[0].processSample (hp[0].processSample (w0[i]));
            w1[i] = lp[1].processSample (hp[1].processSample (w1[i]));
        }
    }
    else
        for (int i = 0; i < length; ++i)
            w0[i] = lp[0].processSample (hp[0].processSample (w0[i]));
    for (int c = 0; c < channels; ++c)
    {
        hp[(size_t) c].snapToZero();
        lp[(size_t) c].snapToZero();
    }
    // The locals hold the advanced filter states; without this copy the next range would start
    // from old ones and click.
    highPass = hp;
    lowPass = lp;
}

// Limits the samples, applies the core's gain and returns 1 if any channel had a non-finite
// sample, else 0. A bad sample is replaced by the last good one, which may come from an earlier
// block: 0.5, NaN, 0.2 becomes 0.5, 0.5, 0.2 before the gain.
int RackReverb::sanitiseCoreOutput (juce::AudioBuffer<float>& buffer, int n, std::array<float, 2>& lastGood,
                                    const float* gain, bool injectFault) noexcept
{
    const auto gainAt = [gain, n] (int i) { return clampf (lerp (gain[0], gain[1], rack::blockFraction (i, n)), 0.0f, 1.0f); };
    const bool steady = isSteady (gain);
    const float steadyGain = gainAt (0);
    int faulty = 0;
    for (int c = 0; c < preparedChannels; ++c)
    {
        float* y = buffer.getWritePointer (c);
        // Two entries exist, so channels past the second share the second one's.
        auto& good = lastGood[(size_t) std::min (c, 1)];
        bool finite = ! injectFault;
        for (int i = 0; i < n; ++i)
            finite = finite && std::isfinite (y[i]);
        if (finite)
        {
            // Every sample is good: the last one is the one to hold.
            good = clampf (y[n - 1], -coreOutputLimit, coreOutputLimit);
            for (int i = 0; i < n; ++i)
                y[i] = clampf (y[i], -coreOutputLimit, coreOutputLimit) * (steady ? steadyGain : gainAt (i));
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            float v = y[i];
            // Plants a fault in the first sample so that the recovery path can be exercised; the
            // flag also keeps the channel off the fast path above.
            if (injectFault && i == 0)
                v = std::numeric_limits<float>::quiet_NaN();
            if (! std::isfinite (v))
            {
                v = good;
                faulty = 1;
            }
            else
            {
                v = clampf (v, -coreOutputLimit, coreOutputLimit);
                good = v;
            }
            y[i] = v * gainAt (i);
        }
    }
    return faulty;
}

// Counts in whole blocks: 43200 samples in blocks of 512 take 85 blocks. The gain starts back
// towards 1 in the block that reaches zero, provided this runs before advanceRamps.
void RackReverb::advanceRecovery (int n) noexcept
{
    auto countDown = [n] (int& recovery, juce::SmoothedValue<float>& gain)
    {
        if (recovery > 0)
        {
            recovery = std::max (recovery - n, 0);
            if (recovery == 0)
                orv::setSmoothedTarget (gain, 1.0f);
        }
    };
    countDown (mainRecovery, mainGain);
    countDown (tailRecovery, tailGain);
    predelayCooldown = std::max (predelayCooldown - n, 0);
}

// Call once per block; a second call would run the ramps at double speed. Afterwards their current
// values are those at the end of the block, which the switch-off test in process relies on.
RackReverb::BlockRamps RackReverb::advanceRamps (int n) noexcept
{
    BlockRamps r;
    advanceRampOverBlock (power, n, r.power[0], r.power[1]);
    advanceRampOverBlock (mix, n, r.mix[0], r.mix[1]);
    advanceRampOverBlock (wetFade, n, r.wetFade[0], r.wetFade[1]);
    advanceRampOverBlock (send, n, r.send[0], r.send[1]);
    advanceRampOverBlock (highPassHz, n, r.highPass[0], r.highPass[1]);
    advanceRampOverBlock (lowPassHz, n, r.lowPass[0], r.lowPass[1]);
    advanceRampOverBlock (predelayMsRamp, n, r.predelay[0], r.predelay[1]);
    advanceRampOverBlock (decay, n, r.decay[0], r.decay[1]);
    advanceRampOverBlock (tail, n, r.tail[0], r.tail[1]);
    advanceRampOverBlock (tailSend, n, r.tailSend[0], r.tailSend[1]);
    advanceRampOverBlock (tailReturn, n, r.tailReturn[0], r.tailReturn[1]);
    advanceRampOverBlock (mainGain, n, r.mainGain[0], r.mainGain[1]);
    advanceRampOverBlock (tailGain, n, r.tailGain[0], r.tailGain[1]);
    return r;
}

void RackReverb::writeSend (const juce::dsp::AudioBlock<const float>& in, int n, const BlockRamps& r) noexcept
{
    const int nIn = (int) in.getNumChannels();
    for (int c = 0; c < preparedChannels; ++c)
    {
        // A mono input feeds each prepared channel; without input the buffers get silence.
        const float* x = nIn > 0 ? in.getChannelPointer ((size_t) std::min (c, nIn - 1)) : nullptr;
        float* dry = dryBuffer.getWritePointer (c);
        float* snd = sendBuffer.getWritePointer (c);
        float* tsb = tailSendBuffer.getWritePointer (c);
        const auto sendGain = [&r, n] (int i)
        {
            const float t = rack::blockFraction (i, n);
            // The two fades multiply: send 0.5 and power 0.5 give 0.25. Only the send is scaled,
            // since mixInto applies power to the output itself.
            return clampf (lerp (r.send[0], r.send[1], t) * lerp (r.power[0], r.power[1], t), 0.0f, 1.0f);
        };
        const bool steady = isSteady (r.send) && isSteady (r.power);
        const float steadyGain = sendGain (0);
        for (int i = 0; i < n; ++i)
        {
            const float g = steady ? steadyGain : sendGain (i);
            // A non-finite input sample becomes zero here, before it could enter the feedback
            // loops and stay there.
            const float v = x != nullptr ? finiteOr (x[i], 0.0f) : 0.0f;
            dry[i] = v;
            snd[i] = v * g;
            tsb[i] = 0.0f;
        }
    }
}

// A new time is reached by crossfading to the idle line set to it.
void RackReverb::startPredelayFade (float lineMaximum) noexcept
{
    // A change that arrives during a fade is not lost: targetPredelay is compared again in later
    // blocks.
    if (predelayFadeCounter > 0 || predelayCooldown > 0)
        return;
    const float t = clampf (targetPredelay, 0.0f, lineMaximum - 1.0f);
    const float a = lineAActive ? lineADelay : lineBDelay;
    // Moves of up to 4 samples are left alone. The comparison is with the active line's delay, so
    // small steps add up until they start a fade.
    if (std::fabs (t - a) > 4.0f)
    {
        // The idle line has been fed the same input all along, so it already holds the sound for
        // its new time.
        predelayFrom = a;
        (lineAActive ? lineBDelay : lineADelay) = t;
        predelayTo = t;
        predelayFadeCounter = predelayFadeLength;
        predelayCooldown = predelayCooldownLength;
    }
}

void RackReverb::runPredelay (int n, float lineMaximum) noexcept
{
    for (int start = 0; start < n; start += predelayChunk)
    {
        const int len = std::min (predelayChunk, n - start);
        // While fading, or when a run is not possible, the chunk goes sample by sample. This is
        // decided at the chunk's start, so a fade that ends inside it still finishes the chunk
        // this way.
        if (predelayFadeCounter > 0 || ! predelayRun (start, len, lineMaximum))
            for (int i = start; i < start + len; ++i)
                predelaySample (i, lineMaximum);
    }
}

// A steady chunk: the active line is read for the whole chunk before it is written.
bool RackReverb::predelayRun (int start, int len, float lineMaximum) noexcept
{
    auto& active = lineAActive ? predelayLineA : predelayLineB;
    auto& idle = lineAActive ? predelayLineB : predelayLineA;
    const float activeDelay = lineAActive ? lineADelay : lineBDelay;
    const float idleDelay = lineAActive ? lineBDelay : lineADelay;
    // Half a sample or less counts as no delay, which predelaySample handles by passing the input
    // on.
    if (activeDelay <= 0.5f)
        return false;
    active.setDelay (clampf (activeDelay, 1.0f, lineMaximum - 1.0f));
    idle.setDelay (idleDelay > 0.5f ? clampf (idleDelay, 1.0f, lineMaximum - 1.0f) : 1.0f);
    // With a delay of 10 samples the eleventh output of the chunk would need its first input,
    // which is not written yet. The check comes before any audio is moved, so the fallback can
    // process the same chunk from the start.
    if (! active.canPopBlock (len))
        return false;
    float x[predelayChunk], y[predelayChunk];
    for (int c = 0; c < preparedChannels; ++c)
    {
        float* snd = sendBuffer.getWritePointer (c) + start;
        // The input is kept aside because the send buffer is overwritten below, after both lines
        // have taken it.
        for (int i = 0; i < len; ++i)
            x[i] = finiteOr (snd[i], 0.0f);
        active.readBlockInPieces (c, y, len);
        active.skipBlockInRuns (c, x, len);
        // The idle line takes the same input, so that a later crossfade finds the full history in
        // it.
        idle.skipBlockInRuns (c, x, len);
        for (int i = 0; i < len; ++i)
            snd[i] = finiteOr (y[i], x[i]);
    }
    activePredelay = activeDelay;
    return true;
}

// Reads and feeds both lines for one sample in every channel, mixing them while a fade runs. The
// counter moves after the channel loop, so the channels share the same gains.
void RackReverb::predelaySample (int i, float lineMaximum) noexcept
{
    const bool fading = predelayFadeCounter > 0;
    float oldGain = 1.0f, newGain = 0.0f;
    if (fading)
    {
        // Runs from 0 towards 1 as the counter falls: at 1440 of 2880 p is 0.5 and both gains are
        // 0.707, which keeps the power about even.
        const float p = clampf (1.0f - (float) predelayFadeCounter / (float) predelayFadeLength, 0.0f, 1.0f);
        oldGain = std::cos (p * rack::halfPi);
        newGain = std::sin (p * rack::halfPi);
    }
    for (int c = 0; c < preparedChannels; ++c)
    {
        float* snd = sendBuffer.getWritePointer (c);
        const float x = finiteOr (snd[i], 0.0f);
        auto readLine = [&] (PredelayLine& line, float delaySamples)
        {
            if (delaySamples > 0.5f)
                return finiteOr (line.popSample (c, clampf (delaySamples, 1.0f, lineMaximum - 1.0f), true), x);
            // The value is dropped, but the read moves the line's position on so that it stays in
            // step with the writes.
            line.popSample (c, 1.0f, true);
            return x;
        };
        const float yA = readLine (predelayLineA, lineADelay);
        const float yB = readLine (predelayLineB, lineBDelay);
        predelayLineA.pushSample (c, x);
        predelayLineB.pushSample (c, x);
        const float active = lineAActive ? yA : yB;
        const float inactive = lineAActive ? yB : yA;
        const float y = fading ? active * oldGain + inactive * newGain : active;
        snd[i] = finiteOr (y, x);
    }
    // The lines swap roles when the fade ends. Its last sample already took nearly all of the new
    // line, so the swap makes no step.
    if (fading && --predelayFadeCounter == 0)
    {
        lineAActive = ! lineAActive;
        predelayFrom = predelayTo = lineAActive ? lineADelay : lineBDelay;
    }
    activePredelay = lineAActive ? lineADelay : lineBDelay;
}

// Main voicing follows the block's average decay.
void RackReverb::voiceMainCore (float d) noexcept
{
    if (d != cachedDecay)
    {
        // From 0.1 up u is 1 and the limits below are constant. Under it they shrink together: d =
        // 0.05 gives u of about 0.165, a shortest decay of about 0.021 s and a loop gain limit of
        // about 0.175.
        const float u = d >= 0.1f ? 1.0f : std::pow (d / 0.1f, 2.6f);
        mainParams.decayMinSeconds = d >= 0.1f ? 0.1f : 0.005f + 0.095f * u;
        mainParams.decay = d;
        mainParams.decayMidSeconds = 4.0f;
        mainParams.decayMaxSeconds = 10.0f;
        mainParams.loopGainMax = 0.015f + 0.97f * u;
        mainParams.tailSend = 0.08f * std::pow (u, 1.7f);
        mainParams.tailReturn = 0.14f * std::pow (u, 1.85f);
        mainParams.tailDecayMaxSeconds = 0.12f + 1.28f * u;
        mainParams.tailDamping = 0.42f - 0.22f * u;
        // Clamped to the span of the level table, which gives short decays more output and long
        // ones less.
        const float T = clampf (mapLogTaper (d, mainParams.decayMinSeconds, 4.0f, 10.0f), 0.1f, 10.0f);
        mainParams.levelDb = decayOutputLevelDb (T);
        cachedDecay = d;
    }
    mainCore.setParametersIfChanged (mainParams);
}

// The tail core runs only while its send or return is open and the unit is not faded out.
void RackReverb::prepareTailCore (int n, const BlockRamps& r) noexcept
{
    // A ramp still moving counts as open even if its values are near zero, so the core already
    // runs when the tail begins to open.
    const bool tailOpen = std::fmax (std::fabs (r.tailSend[0]), std::fabs (r.tailSend[1])) > 0.0001f
                          || std::fmax (std::fabs (r.tailReturn[0]), std::fabs (r.tailReturn[1])) > 0.0001f
                          || tailSend.isSmoothing() || tailReturn.isSmoothing();
    tailRunning = tailOpen && (power.isSmoothing() || power.getTargetValue() > 0.0001f);
    if (! tailRunning)
    {
        // Cleared once on stopping, not in every idle block, so no old tail sounds when the core
        // starts again.
        if (tailCoreLive)
        {
            tailCore.reset();
            lastGoodTail = { 0.0f, 0.0f };
            tailCoreLive = false;
        }
        return;
    }
    if (! tailCoreLive)
    {
        tailCore.reset();
        lastGoodTail = { 0.0f, 0.0f };
        tailCoreLive = true;
    }
    const float t = clampf ((r.tail[0] + r.tail[1]) * 0.5f, 0.0f, 1.0f);
    if (t != cachedTail)
    {
        // The tail amount is turned into seconds and then into the decay value for those seconds
        // between the voicing's limits.
        tailParams.decay = logTaperMap (tailSeconds (t), 1.2f, 4.6f, 6.0f);
        tailParams.decayMinSeconds = 1.2f;
        tailParams.decayMidSeconds = 4.6f;
        tailParams.decayMaxSeconds = 6.0f;
        tailParams.diffusion = 0.86f + 0.1f * t;
        tailParams.loopGainMax = 0.84f + 0.1f * t;
        tailParams.tailSend = 0.24f + 0.22f * t;
        tailParams.tailReturn = 0.18f + 0.16f * t;
        tailParams.tailDecayMaxSeconds = 5.0f + 4.5f * t;
        tailParams.tailDamping = 0.14f + 0.04f * t;
        tailParams.tailDiffusion = 0.99f + 0.01f * t;
        cachedTail = t;
    }
    tailCore.setParametersIfChanged (tailParams);
    // Has to come after the predelay and before the main core, which works in place and overwrites
    // the send buffer.
    for (int c = 0; c < preparedChannels; ++c)
        juce::FloatVectorOperations::copy (tailSendBuffer.getWritePointer (c), sendBuffer.getReadPointer (c), n);
}

// Runs a core in place over its buffer; a non-finite output resets the core, mutes it and
// holds it silent for the recovery time.
void RackReverb::runCore (FdnReverbCore& core, juce::AudioBuffer<float>& buffer, int n, CoreFaultState fault,
                          const float* gain, double fs) noexcept
{
    if (preparedChannels >= 2)
        core.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
    else
        core.processMono (buffer.getWritePointer (0), n);
    if (sanitiseCoreOutput (buffer, n, fault.lastGood, gain, fault.inject) == 0)
        return;
    // Only the first faulty block resets the core and starts the hold; further faults during it
    // silence their block and let the countdown go on.
    if (fault.recovery == 0)
    {
        fault.recovery = recoveryHold;
        core.reset();
        fault.lastGood = { 0.0f, 0.0f };
        // The gain waits at zero until advanceRecovery releases it, then rises over 120 ms.
        fault.gain.reset ((int) std::floor (0.12 * fs));
        setRampAt (fault.gain, 0.0f);
    }
    // The replaced samples are dropped too: a faulty block adds nothing to the return.
    buffer.clear (0, n);
}

void RackReverb::runTailCore (int n, const BlockRamps& r, double fs) noexcept
{
    for (int c = 0; c < preparedChannels; ++c)
    {
        float* tsb = tailSendBuffer.getWritePointer (c);
        // The send gain acts on the core's input and the return gain, in sumReturns, on its
        // output, so a closing send alone lets the core ring on.
        for (int i = 0; i < n; ++i)
            tsb[i] *= clampf (lerp (r.tailSend[0], r.tailSend[1], rack::blockFraction (i, n)), 0.0f, 1.0f);
    }
    runCore (tailCore, tailSendBuffer, n, { lastGoodTail, tailRecovery, tailGain, injectTailFault }, r.tailGain, fs);
}

// The cores' return: the main core's output, plus the tail core's while it runs.
void RackReverb::sumReturns (int n, const BlockRamps& r) noexcept
{
    for (int c = 0; c < preparedChannels; ++c)
    {
        float* snd = sendBuffer.getWritePointer (c);
        if (tailRunning)
        {
            const float* tsb = tailSendBuffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                // With both cores at 0.5 and a return of 0.41 the sum is 0.397 + 0.115, about
                // 0.51.
                const float ret = clampf (lerp (r.tailReturn[0], r.tailReturn[1], rack::blockFraction (i, n)), 0.0f, 1.0f);
                snd[i] = finiteOr (snd[i] * mainReturnGain + tsb[i] * ret * tailReturnGain, 0.0f);
            }
        }
        else
            for (int i = 0; i < n; ++i)
                snd[i] = finiteOr (snd[i] * mainReturnGain, 0.0f);
    }
}

// Tone: corners move with the decay; retuned once per block while the knobs are still,
// per 32-sample chunk while they move.
void RackReverb::runTone (int n, float d, const BlockRamps& r) noexcept
{
    const float* hp = r.highPass;
    const float* lp = r.lowPass;
    if (std::fabs (hp[0] - hp[1]) <= 0.001f && std::fabs (lp[0] - lp[1]) <= 0.001f)
    {
        tuneFilters (d, hp[1], lp[1]);
        filterRange (0, n);
        return;
    }
    // Makes the first chunk retune whatever corners were set last.
    cachedHighPassHz = cachedLowPassHz = -1.0f;
    for (int start = 0; start < n; start += toneChunk)
    {
        const int len = std::min (toneChunk, n - start);
        // The corners are taken at the chunk's middle: the second chunk of a 128-sample block uses
        // 48 / 127, about 0.38.
        const float t = n > 1 ? (float) (start + len / 2) / (float) (n - 1) : 0.0f;
        tuneFilters (d, lerp (hp[0], hp[1], t), lerp (lp[0], lp[1], t));
        filterRange (start, len);
    }
}

void RackReverb::mixInto (const juce::dsp::AudioBlock<float>& out, int n, int N, const BlockRamps& r) noexcept
{
    const int P = preparedChannels;
    float* dst[2] {};
    const float *dry[2] {}, *wet[2] {};
    for (int c = 0; c < N; ++c)
    {
        dst[c] = out.getChannelPointer ((size_t) c);
        // When one channel was prepared and two go out, both use it.
        dry[c] = dryBuffer.getReadPointer (std::min (c, P - 1));
        wet[c] = sendBuffer.getReadPointer (std::min (c, P - 1));
    }
    // Returns the power at sample i and, as a side effect, sets the equal-power gains, so it has
    // to run before mixSample for that sample.
    const auto mixAt = [this, &r, n] (int i)
    {
        const float t = rack::blockFraction (i, n);
        // A wetFade of 0 gives only dry signal whatever the mix; a full fade with the mix at 0.5
        // gives 0.707 for both parts.
        const float w = clampf (lerp (r.wetFade[0], r.wetFade[1], t) * lerp (r.mix[0], r.mix[1], t), 0.0f, 1.0f);
        equalPower.follow (w);
        return clampf (lerp (r.power[0], r.power[1], t), 0.0f, 1.0f);
    };
    const auto mixSample = [this] (float d, float e, float pwr)
    {
        const float x = finiteOr (d, 0.0f);
        // Power blends from the plain input to the mix, so at 0 the output is exactly the input.
        // With mix 0.5, power 0.5, a dry sample of 1 and no wet the result is 1 + (0.707 - 1) *
        // 0.5, about 0.85.
        return x + (equalPower.dry * x + equalPower.wet * finiteOr (e, 0.0f) - x) * pwr;
    };
    if (isSteady (r.wetFade) && isSteady (r.mix) && isSteady (r.power))
    {
        // The gains are the same at every sample: the channels run one after the other.
        const float pwr = mixAt (0);
        for (int c = 0; c < N; ++c)
            for (int i = 0; i < n; ++i)
                dst[c][i] = mixSample (dry[c][i], wet[c][i], pwr);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // The gains are shared by the channels and change with each sample, so the channel loop
        // has to be the inner one here.
        const float pwr = mixAt (i);
        for (int c = 0; c < N; ++c)
            dst[c][i] = mixSample (dry[c][i], wet[c][i], pwr);
    }
}

void RackReverb::process (const juce::dsp::ProcessContextReplacing<float>& context, double fs) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    auto& out = context.getOutputBlock();
    const int n = (int) out.getNumSamples();
    const int N = std::min (2, (int) out.getNumChannels());
    if (n < 1 || N < 1)
        return;
    // A block longer than the prepared buffers is passed through instead of being written past
    // their end.
    if (n > maximumBlockSize || preparedChannels < 1 || ! available)
    {
        copyInputToOutput (context);
        return;
    }

    advanceRecovery (n);
    channelCount = N;
    const BlockRamps r = advanceRamps (n);
    const float lineMaximum = (float) predelayLineA.getMaximumDelayInSamples();
    // Uses the ramp's value at the end of the block and stays inside the lines' length.
    targetPredelay = clampf ((float) fs * r.predelay[1] / 1000.0f, 0.0f, lineMaximum - 1.0f);

    // The fade-out is over. With power at zero the output already equals the input, so going over
    // to a plain copy makes no step.
    if (offPending && power.getCurrentValue() <= 1.0e-6f && power.getTargetValue() <= 1.0e-6f && ! power.isSmoothing()
        && mainGain.getCurrentValue() <= 0.0001f && ! mainGain.isSmoothing())
    {
        reset();
        copyInputToOutput (context);
        return;
    }

    const bool holding = holdSamples > 0;
    // Takes effect from the next block, because this block's ramp values were read above.
    if (holding)
        orv::setSmoothedTarget (wetFade, 0.0f);

    // From here to the tone stage the order is fixed, as each step works on the send buffer the
    // one before it left. It also runs during a hold, so the cores are already filled when the wet
    // signal opens.
    writeSend (context.getInputBlock(), n, r);
    startPredelayFade (lineMaximum);
    runPredelay (n, lineMaximum);

    const float d = clampf ((r.decay[0] + r.decay[1]) * 0.5f, 0.0f, 1.0f);
    voiceMainCore (d);
    prepareTailCore (n, r);
    runCore (mainCore, sendBuffer, n, { lastGoodMain, mainRecovery, mainGain, injectMainFault }, r.mainGain, fs);
    injectMainFault = false;
    if (tailRunning)
        runTailCore (n, r, fs);
    sumReturns (n, r);
    // Both fault flags last one block; this one is cleared even if the tail core did not run.
    injectTailFault = false;
    runTone (n, d, r);

    if (holding)
    {
        // The hold ends on a block border: 1056 samples in blocks of 512 keep three blocks dry,
        // and the wet signal rises from the next one.
        holdSamples = std::max (holdSamples - n, 0);
        if (holdSamples == 0)
            orv::setSmoothedTarget (wetFade, 1.0f);
        return; // the block stays dry
    }
    mixInto (out, n, N, r);
    copyInputToOutput (context, N); // channels past the unit's two
}
