/*
 * Turns the knob values of the two preamps into gains, blends and filter designs, and does the
 * sample work between the chain's filter cascades. A step often leaves a copy of the signal in the
 * context's general buffer; the chain filters that copy, and the next step blends it back, so the
 * steps depend on being called in the chain's order. Filters and tone values live in the shared
 * context, while gains, ramps and the envelope follower belong to each channel. The tone designs
 * made here are partly run later, behind the common clipper.
 */
#include "DSP/ChainAmpChannels.h"
#include "DSP/FastMath.h"
#include "DSP/FastMathPow.h"
#include "DSP/ParameterSnapshot.h"
#include "DSP/SmoothingCompat.h"

namespace
{
using F = ChainFilter;
using Cache = ChainContext::Cache;
} // namespace

// ---- CLEAN -----------------------------------------------------------------------------------

CleanChannel::Settings CleanChannel::Settings::from (const ParameterSnapshot& s) noexcept
{
    return { s.ampVol1, s.ampVol2, s.ampBright };
}

void CleanChannel::prepare (const juce::dsp::ProcessSpec& spec, int mixSteps, int switchSteps)
{
    for (auto* g : { &vol1, &vol2, &trim })
        prepareGain (*g, spec);
    blend.reset (mixSteps);
    brightSwitch.reset (switchSteps);
    for (auto* r : { &blend, &brightSwitch })
        r->setCurrentAndTargetValue (0.0f);
    setGainDecibelsCached (trim, 1.0f); // fixed, and starts on its value
    trim.gain.reset();
    blendInitialised = false;
}

// Gains and the switch ramp are set directly, while the blend waits for the next block, where the
// cleared flag makes it start on its knob's value. The filters belong to the context and are not
// touched here.
void CleanChannel::reset() noexcept
{
    for (auto* g : { &vol1, &vol2, &trim })
        g->gain.reset();
    brightSwitch.setCurrentAndTargetValue (0.0f);
    blendInitialised = false;
}

void CleanChannel::startBrightBlend (const float* x, int n, const Settings& s) noexcept
{
    const float blendTarget = juce::jlimit (0.0f, 1.0f, s.vol1 / 10.0f);
    // On the first block after prepare or reset the blend jumps to the knob, so the shelf does not
    // fade in from an old value.
    if (! blendInitialised)
    {
        blend.setCurrentAndTargetValue (blendTarget);
        blendInitialised = true;
    }
    orv::setSmoothedTarget (blend, blendTarget);
    juce::FloatVectorOperations::copy (ctx.generalBuffer.getWritePointer (0), x, n);
}

void CleanChannel::brightBlend (float* x, int n, const Settings& s) noexcept
{
    blendTowards (x, ctx.generalBuffer.getReadPointer (0), n, blend);
    orv::setSmoothedTarget (brightSwitch, s.bright ? 1.0f : 0.0f);
    // Taken after the blend above, so the bright switch's shelf works on the signal that already
    // holds the first shelf's share.
    juce::FloatVectorOperations::copy (ctx.generalBuffer.getWritePointer (0), x, n);
}

void CleanChannel::volume (float* x, int n, const Settings& s) noexcept
{
    blendIn (x, ctx.generalBuffer.getReadPointer (0), n, brightSwitch);
    // From -6 dB at 0 to +12 dB at 10; a knob at 5 gives 1.8 * 5 - 6 = 3 dB.
    setGainDecibelsCached (vol1, 1.8f * s.vol1 - 6.0f);
    processGain (vol1, x, n);
    shapers::cleanPade08 (x, n);

    // The knobs' middle is not flat: at 5 the bass is at -4 dB, the mid at -6 dB and the treble at
    // -2 dB.
    const float bassDb = 2.4f * ctx.tone.bass - 16.0f;
    const float midDb = 3.2f * ctx.tone.mid - 22.0f;
    const float trebleDb = 2.0f * ctx.tone.treble - 12.0f;
    if (ctx.moved (Cache::cleanBass, bassDb))
        ctx.design (F::cleanBass, { FilterType::lowShelf, 150, 0.7, bassDb });
    if (ctx.moved (Cache::cleanMid, midDb))
        ctx.design (F::cleanMid, { FilterType::peak, 600, 0.5, midDb });
    if (ctx.moved (Cache::cleanTreble, trebleDb))
        ctx.design (F::cleanTreble, { FilterType::highShelf, 2500, 0.7, trebleDb });
}

void CleanChannel::output (float* x, int n, const Settings& s) noexcept
{
    // Up to 35 dB ahead of the shaper, so this knob sets how hard it is driven; the fixed trim
    // comes after it and changes only the level.
    setGainDecibelsCached (vol2, 3.5f * s.vol2);
    processGain (vol2, x, n);
    shapers::cleanPade12 (x, n);
    processGain (trim, x, n);
}

// ---- CRUNCH ----------------------------------------------------------------------------------

CrunchChannel::Settings CrunchChannel::Settings::from (const ParameterSnapshot& s) noexcept
{
    // Filled by position: CRUNCH takes the first volume knob as gain and the second as bloom.
    return { s.ampVol1, s.ampVol2, s.ampDjent };
}

void CrunchChannel::prepare (const juce::dsp::ProcessSpec& spec, int mixSteps, int switchSteps)
{
    for (auto* g : { &preampGain, &level })
        prepareGain (*g, spec);
    follower.prepare (spec.sampleRate);
    follower.setAttackTime (1.0f);
    follower.setReleaseTime (80.0f);
    driveBlend.reset (mixSteps);
    tightRamp.reset (switchSteps);
    for (auto* r : { &driveBlend, &tightRamp })
        r->setCurrentAndTargetValue (0.0f);
    driveBlendInitialised = false;
}

void CrunchChannel::reset() noexcept
{
    follower.reset();
    for (auto* g : { &preampGain, &level })
        g->gain.reset();
    tightRamp.setCurrentAndTargetValue (0.0f);
    driveBlendInitialised = false;
}

void CrunchChannel::startTight (float* x, int n, const Settings& s) noexcept
{
    orv::setSmoothedTarget (tightRamp, s.djent ? 1.0f : 0.0f);
    juce::FloatVectorOperations::copy (ctx.generalBuffer.getWritePointer (0), x, n);
}

void CrunchChannel::tone (float* x, int n) noexcept
{
    blendIn (x, ctx.generalBuffer.getReadPointer (0), n, tightRamp);

    const float bassDb = 2.0f * ctx.tone.bass - 10.0f;
    // Boost is twice as steep as cut, and both lines meet at 0 dB at 5: a knob at 7 gives +6 dB,
    // one at 3 gives -3 dB.
    const float midDb = ctx.tone.mid > 5.0f ? 3.0f * (ctx.tone.mid - 5.0f) : 1.5f * ctx.tone.mid - 7.5f;
    const float trebleDb = juce::jlimit (-12.0f, 12.0f, 3.0f * (ctx.tone.treble - 5.0f));
    if (ctx.moved (Cache::crunchBass, bassDb))
        ctx.design (F::crunchBass, { FilterType::peak, 150, 0.7, bassDb });
    if (ctx.moved (Cache::crunchMid, midDb))
        ctx.design (F::crunchMid, { FilterType::peak, 750, 0.35, midDb });
    if (ctx.moved (Cache::crunchTreble, trebleDb))
        ctx.design (F::crunchTreble, { FilterType::peak, 3500, 0.6, trebleDb });
}

void CrunchChannel::preamp (float* x, int n, const Settings& s) noexcept
{
    const float g = s.gain;
    const float b = s.bloom;

    const float blendTarget = juce::jlimit (0.0f, 1.0f, g / 10.0f);
    if (! driveBlendInitialised)
    {
        driveBlend.setCurrentAndTargetValue (blendTarget);
        driveBlendInitialised = true;
    }
    orv::setSmoothedTarget (driveBlend, blendTarget);

    // The same filter, with the same state, that the chain runs for CLEAN's bright blend. Here it
    // is stepped by hand, because its output is mixed with the input by a ramp that moves per
    // sample.
    auto& shelf = ctx.filter (F::brightBlendShelf);
    const float k = 1.0f + 0.042f * g;
    const float bloom = 0.0588f * b + 1.0f;
    const float gainTrim = 1.0f + 0.021f * g;
    float sm = smooth;
    // In chunks: first the recurrences (shelf, follower) and the tanh arguments, then the
    // tanh in blocks, then the smoothing recurrence and the mix.
    constexpr int chunk = 64;
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        float* y = x + start;
        float bloomed[chunk], driven[chunk], biasOnly[chunk], offset[chunk], doubled[chunk], c0s[chunk], mixes[chunk];
        for (int i = 0; i < m; ++i)
        {
            const float in = y[i];
            const float w = driveBlend.getNextValue();
            const float x1 = in + (shelf.processSample (in) - in) * w;
            const float e = juce::jlimit (0.0f, 1.0f, follower.processSample (in));
            mixes[i] = e;
            // The envelope shifts the working point of the tanh: from silence to full level the
            // bias goes from 0.01 to 0.09, u from 0.033 to 0.081 and c0s from -0.009 to 0.015.
            const float bias = juce::jlimit (0.0f, 0.12f, 0.08f * e + 0.01f);
            const float u = 0.6f * (bias + 0.045f);
            c0s[i] = 0.6f * (0.5f * bias - 0.02f);
            bloomed[i] = bloom * in;
            driven[i] = 1.5f * (k * x1 + u);
            biasOnly[i] = 1.5f * u;
            offset[i] = 2.0f * c0s[i];
        }
        orv::powBlock (mixes, 0.55f, mixes, m);
        for (int i = 0; i < m; ++i)
            mixes[i] = 0.6f + 0.25f * mixes[i];
        for (float* v : { bloomed, driven, biasOnly, offset })
            orv::tanhBlock (v, v, m);
        // Subtracting biasOnly removes what the bias alone puts out, and offset does the same for
        // c0s after the second tanh. With no input and a settled shelf, driven equals biasOnly,
        // doubled becomes tanh (2 * c0s), and the difference from offset is 0.
        for (int i = 0; i < m; ++i)
            doubled[i] = 2.0f * ((driven[i] - biasOnly[i]) * gainTrim + c0s[i]);
        orv::tanhBlock (doubled, doubled, m);
        for (int i = 0; i < m; ++i)
        {
            // A one-pole low-pass whose state carries over from chunk to chunk and block to block,
            // so the chunk size does not shape the sound. The two mix weights sum to 1.
            sm = 0.25f * bloomed[i] + 0.75f * sm;
            y[i] = (doubled[i] - offset[i]) * mixes[i] + (1.0f - mixes[i]) * sm;
        }
    }
    // In silence the state shrinks by a quarter per sample; cutting it to 0 keeps it from
    // lingering in denormal numbers, which are slow to compute.
    smooth = std::abs (sm) < 1.0e-8f ? 0.0f : sm;
    shelf.snapToZero();
    follower.snapToZero();
}

void CrunchChannel::drive (float* x, int n, const Settings& s) noexcept
{
    preampGain.gain.setGainLinear (1.0f + 1.47f * s.gain);
    processGain (preampGain, x, n);

    // |x|^1.08 with x's sign, into the Pade clipper.
    constexpr int chunk = 64;
    float magnitude[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        float* y = x + start;
        for (int i = 0; i < m; ++i)
            magnitude[i] = std::abs (y[i]);
        // A negative base has no real power of 1.08, so only the magnitude is raised, 0.5 becoming
        // about 0.473. The sign is then taken from y, which must still hold the unshaped sample.
        orv::powBlock (magnitude, 1.08f, magnitude, m);
        for (int i = 0; i < m; ++i)
            y[i] = shapers::padeCore (std::copysign (magnitude[i], y[i]));
    }
}

void CrunchChannel::output (float* x, int n, const Settings& s) noexcept
{
    // Up to 24.5 dB at 10, driving the tanh below. The same knob has already scaled the smoothed
    // path in preamp.
    setGainDecibelsCached (level, 2.45f * s.bloom);
    processGain (level, x, n);
    shapers::tanhOfScaled (x, n, 1.5f);
}
