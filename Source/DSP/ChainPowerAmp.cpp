/*
 * Shapes the power amp stage: two saturating voicings, a level-dependent sag, tone peaks and the
 * output level. voicings() leaves the first voicing in x and the second in the context's general
 * buffer, and blendVoicings() crossfades them, so that buffer must stay untouched in between.
 * secondVoicing() and sag() both write to the second buffer, so nothing kept there survives them.
 * The context's activeCrunch flag picks the constants for voicing and output level.
 */
#include "DSP/ChainPowerAmp.h"
#include "DSP/FastMath.h"
#include "DSP/ParameterSnapshot.h"
#include "DSP/SmoothingCompat.h"

namespace
{
using F = ChainFilter;
using Cache = ChainContext::Cache;

// The sagging gain at envelope e, faded in by `on`.
inline float sagged (float x, float e, float depth, float on) noexcept
{
    // Depth 5 is neutral; above it the gain falls with the envelope, below it the gain rises.
    // Depth 10 with e = 0.3 gives 1 - 2 * 0.3 = 0.4. The floor of 0.1 keeps a large envelope from
    // muting or inverting the signal.
    const float g = juce::jmax (1.0f - 4.0f * (depth / 10.0f - 0.5f) * e, 0.1f);
    return x + (g * x - x) * on;
}

// Amp output runs 13 dB down into the cab stage.
const float ampOutputFactor = std::pow (10.0f, -0.65f);
} // namespace

ChainPowerAmp::Settings ChainPowerAmp::Settings::from (const ParameterSnapshot& s) noexcept
{
    return { s.ampMaster, s.sagAmount, s.ampCh1Output, s.ampCh2Output, s.powerAmp6L6 };
}

void ChainPowerAmp::prepare (const juce::dsp::ProcessSpec& spec, int switchSteps)
{
    prepareGain (ampOutput, spec);
    sagFollower.prepare (spec.sampleRate);
    sagFollower.setAttackTime (10.0f);
    sagFollower.setReleaseTime (200.0f);
    for (auto* r : { &valveRamp, &sagDepthRamp, &sagOnRamp })
        r->reset (switchSteps);
    valveRamp.setCurrentAndTargetValue (0.0f);
    sagOnRamp.setCurrentAndTargetValue (0.0f);
    sagDepthRamp.setCurrentAndTargetValue (sagDepth);
}

void ChainPowerAmp::reset() noexcept
{
    sagFollower.reset();
    ampOutput.gain.reset();
    sagDepth = sagDepthDefault;
    sagDepthRamp.setCurrentAndTargetValue (sagDepth);
    sagOnRamp.setCurrentAndTargetValue (0.0f);
    valveRamp.setCurrentAndTargetValue (0.0f);
}

void ChainPowerAmp::voicings (float* x, int n, const Settings& s) noexcept
{
    const bool crunch = ctx.activeCrunch;
    const float k = crunch ? 5.0f : 3.0f;
    const float d1 = k * s.master / 10.0f + 1.0f;
    const float d2 = 0.75f * k * s.master / 10.0f + 1.0f;

    orv::setSmoothedTarget (valveRamp, s.sixL6 ? 1.0f : 0.0f);

    // The second voicing needs the input as it was, so the copy must precede the in-place work on
    // x.
    float* second = ctx.generalBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (second, x, n);

    // First voicing: tanh (g (d1 x + b)) minus the same at 0, so silence stays exact silence
    // (the offset goes through the same block function as the samples).
    const float g = crunch ? 2.0f : 0.9f, b = crunch ? -0.1f : 0.05f;
    float offset = g * (d1 * 0.0f + b);
    orv::tanhBlock (&offset, &offset, 1);
    for (int i = 0; i < n; ++i)
        x[i] = g * (d1 * x[i] + b);
    orv::tanhBlock (x, x, n);
    for (int i = 0; i < n; ++i)
        x[i] -= offset;

    secondVoicing (second, n, d2);
}

void ChainPowerAmp::secondVoicing (float* second, int n, float d2) noexcept
{
    const float scale = 1.198f * d2 / 1.6f;
    float* t = ctx.secondBuffer.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        second[i] = scale * second[i];
    orv::tanhBlock (second, t, n);
    for (int i = 0; i < n; ++i)
    {
        const float u = second[i];
        // r peaks near u = 1 and falls again for larger input, so the tanh share keeps loud
        // samples from collapsing. For u = 1, r is about 0.519 and tanh 0.762, and the result is
        // 1.6 * 0.653, about 1.04.
        const float r = u / (0.925f * u * u + 1.0f);
        second[i] = 1.6f * (r + 0.55f * (t[i] - r));
    }
}

void ChainPowerAmp::blendVoicings (float* x, int n) noexcept
{
    blendIn (x, ctx.generalBuffer.getReadPointer (0), n, valveRamp);
}

// The followers' recursions first (the envelope in the second buffer), then the gain per
// sample. While the sag is off, the follower keeps tracking so that switching on starts from
// a live envelope.
void ChainPowerAmp::sag (const UnitLanes<ChainPowerAmp>& units, int n, const Settings& s) noexcept
{
    orv::PeakFollower* followers[2] {};
    const float* in[2] {};
    float* envelopes[2] {};
    for (int k = 0; k < units.count; ++k)
    {
        auto& p = *units.units[k];
        p.followSag (s);
        followers[k] = &p.sagFollower;
        in[k] = units.x[k];
        envelopes[k] = p.ctx.secondBuffer.getWritePointer (0);
    }
    // Reads each lane's input, so it must run before applySag changes x.
    orv::PeakFollower::envelopes (followers, in, envelopes, units.count, n);
    for (int k = 0; k < units.count; ++k)
        units.units[k]->applySag (units.x[k], envelopes[k], n);
}

void ChainPowerAmp::followSag (const Settings& s) noexcept
{
    const bool sagOn = s.sagAmount > 0.01f;
    // When switched off, the last depth stays the ramp's target while sagOnRamp fades out. Sliding
    // from 8 to 0 instead would pass below 5 and turn the sag into a boost.
    if (sagOn)
        sagDepth = juce::jlimit (0.0f, 10.0f, s.sagAmount);
    orv::setSmoothedTarget (sagDepthRamp, sagDepth);
    orv::setSmoothedTarget (sagOnRamp, sagOn ? 1.0f : 0.0f);
}

void ChainPowerAmp::applySag (float* x, const float* envelope, int n) noexcept
{
    // The depth ramp still advances by n, so it stands where it would have been with the sag
    // running.
    if (! sagOnRamp.isSmoothing() && sagOnRamp.getCurrentValue() == 0.0f)
        sagDepthRamp.skip (n);
    else if (sagDepthRamp.isSmoothing() || sagOnRamp.isSmoothing())
        for (int i = 0; i < n; ++i)
            x[i] = sagged (x[i], envelope[i], sagDepthRamp.getNextValue(), sagOnRamp.getNextValue());
    else
        for (int i = 0; i < n; ++i)
            x[i] = sagged (x[i], envelope[i], sagDepthRamp.getTargetValue(), sagOnRamp.getTargetValue());
    sagFollower.snapToZero();
}

void ChainPowerAmp::designCrunchPeaks() noexcept
{
    const auto& tone = ctx.tone;
    // Both gain formulas give 0 dB at mid 5, so the switch between 400 and 700 Hz happens where
    // the peak is flat. Mid 7.5 gives +2 dB, mid 2.5 gives -2.4 dB.
    const float midHz = tone.mid >= 5.0f ? 700.0f : 400.0f;
    const float midDb = tone.mid >= 5.0f ? 4.0f * (tone.mid - 5.0f) / 5.0f : 4.8f * tone.mid / 5.0f - 4.8f;
    // Two separate calls, because joining them with || would skip the second whenever the first is
    // true.
    const bool frequencyMoved = ctx.moved (Cache::crunchMidFrequency, midHz);
    const bool gainMoved = ctx.moved (Cache::crunchMidGain, midDb);
    if (frequencyMoved || gainMoved)
        ctx.design (F::crunchMidPeak, { FilterType::peak, midHz, 0.6, midDb });

    const float trebleDb = tone.treble > 5.0f ? 2.88f * (tone.treble - 5.0f) / 5.0f : 2.0f * tone.treble / 5.0f - 2.0f;
    if (ctx.moved (Cache::crunchTrebleDriven, trebleDb))
        ctx.design (F::crunchTreblePeak, { FilterType::peak, 3200, 0.4, trebleDb });
}

void ChainPowerAmp::designPresenceDepth() noexcept
{
    const auto& tone = ctx.tone;
    const float depthDb = 2.4f * tone.depth;
    const float presenceDb = 1.8f * tone.presence;
    // Presence 8 gives 14.4 dB at 5000 Hz plus 3 dB at 1630 Hz; the second peak stays flat up to
    // 5.
    const float upperDb = tone.presence > 5.0f ? tone.presence - 5.0f : 0.0f;
    if (ctx.moved (Cache::depth, depthDb))
        ctx.design (F::depth, { FilterType::peak, 90, 0.5, depthDb });
    if (ctx.moved (Cache::presence, presenceDb))
        ctx.design (F::presence, { FilterType::peak, 5000, 0.5, presenceDb });
    if (ctx.moved (Cache::upperPresence, upperDb))
        ctx.design (F::upperPresence, { FilterType::peak, 1630, 0.5, upperDb });
}

void ChainPowerAmp::output (float* x, int n, const Settings& s) noexcept
{
    setGainDecibelsCached (ampOutput, ctx.activeCrunch ? s.crunchOutputDb - 1.0f : s.cleanOutputDb + 1.5f);
    processGain (ampOutput, x, n);
    juce::FloatVectorOperations::multiply (x, ampOutputFactor, n);
}
