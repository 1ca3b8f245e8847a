// The amp section of the chain, on the audio thread: tone ramps, the CLEAN and CRUNCH
// preamps, the common Pade clipper, power amp with its two valve voicings, sag, the
// CRUNCH-only peaks, presence and depth, and the amp output trim.
#include "DSP/AmpChannelChain.h"
#include "DSP/FastMath.h"
#include "DSP/SmoothingCompat.h"

namespace
{
// x + (copy - x) * w for a switch-driven blend; nothing to do while the blend rests at 0.
void blendIn (float* x, const float* copy, int n, juce::SmoothedValue<float>& w) noexcept
{
    if (! w.isSmoothing() && w.getCurrentValue() == 0.0f)
        return;
    for (int i = 0; i < n; ++i)
        x[i] = x[i] + (copy[i] - x[i]) * w.getNextValue();
}

// Amp output runs 13 dB down into the cab stage.
const float ampOutputFactor = std::pow (10.0f, -0.65f);
} // namespace

void AmpChannelChain::processAmpSection (float* x, int n, const ParameterSnapshot& s) noexcept
{
    const float targets[] = { s.ampBass, s.ampMid, s.ampTreble, s.ampPresence, s.ampDepth };
    float v[5];
    for (size_t i = 0; i < toneRamps.size(); ++i)
    {
        orv::setSmoothedTarget (toneRamps[i], targets[i]);
        v[i] = takeBlockRampValue (n, toneRamps[i]);
    }
    const Tone tone { v[0], v[1], v[2], v[3], v[4] };

    if (activeCrunch)
        processCrunch (x, n, s, tone);
    else
        processClean (x, n, s, tone);

    processClipper (x, n, s);
    processPowerAmp (x, n, s);
    processSag (x, n, s);
    if (activeCrunch)
        processCrunchPeaks (x, n, tone);
    processPresenceDepth (x, n, tone);
    processAmpOutput (x, n, s);

    processCabStage (x, n, s);
    processShortRoom (x, n, s);
    processVoicing (x, n);
}

// ---- CLEAN -----------------------------------------------------------------------------------

void AmpChannelChain::processClean (float* x, int n, const ParameterSnapshot& s, const Tone& t) noexcept
{
    const float vol1 = s.ampVol1;

    // Bright blend: the 2200 Hz shelf comes in with Vol1.
    const float blendTarget = juce::jlimit (0.0f, 1.0f, vol1 / 10.0f);
    if (! brightBlendInitialised)
    {
        brightBlend.setCurrentAndTargetValue (blendTarget);
        brightBlendInitialised = true;
    }
    orv::setSmoothedTarget (brightBlend, blendTarget);
    auto& shelf = filter (Filter::brightBlendShelf);
    for (int i = 0; i < n; ++i)
        x[i] = x[i] + (shelf.processSample (x[i]) - x[i]) * brightBlend.getNextValue();
    shelf.snapToZero();

    // Bright switch.
    orv::setSmoothedTarget (brightSwitch, s.ampBright ? 1.0f : 0.0f);
    float* copy = generalBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (copy, x, n);
    runFilter (Filter::brightSwitchShelf, copy, n);
    blendIn (x, copy, n, brightSwitch);

    setGainDecibelsCached (cleanVol1, 1.8f * vol1 - 6.0f);
    processGain (cleanVol1, x, n);
    shapers::cleanPade08 (x, n);

    const float bassDb = 2.4f * t.bass - 16.0f;
    const float midDb = 3.2f * t.mid - 22.0f;
    const float trebleDb = 2.0f * t.treble - 12.0f;
    if (moved (Cache::cleanBass, bassDb))
        design (Filter::cleanBass, { FilterType::lowShelf, 150, 0.7, bassDb });
    if (moved (Cache::cleanMid, midDb))
        design (Filter::cleanMid, { FilterType::peak, 600, 0.5, midDb });
    if (moved (Cache::cleanTreble, trebleDb))
        design (Filter::cleanTreble, { FilterType::highShelf, 2500, 0.7, trebleDb });
    runFilters ({ Filter::cleanBass, Filter::cleanMid }, x, n);

    setGainDecibelsCached (cleanVol2, 3.5f * s.ampVol2);
    processGain (cleanVol2, x, n);
    shapers::cleanPade12 (x, n);
    processGain (cleanTrim, x, n);
}

// ---- CRUNCH ----------------------------------------------------------------------------------

void AmpChannelChain::processCrunch (float* x, int n, const ParameterSnapshot& s, const Tone& t) noexcept
{
    const float g = s.ampVol1; // "Gain 1"
    const float b = s.ampVol2; // "Gain 2" (bloom)

    orv::setSmoothedTarget (tightRamp, s.ampDjent ? 1.0f : 0.0f);
    float* copy = generalBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (copy, x, n);
    runFilter (Filter::crunchTight, copy, n);
    blendIn (x, copy, n, tightRamp);

    const float bassDb = 2.0f * t.bass - 10.0f;
    const float midDb = t.mid > 5.0f ? 3.0f * (t.mid - 5.0f) : 1.5f * t.mid - 7.5f;
    const float trebleDb = juce::jlimit (-12.0f, 12.0f, 3.0f * (t.treble - 5.0f));
    if (moved (Cache::crunchBass, bassDb))
        design (Filter::crunchBass, { FilterType::peak, 150, 0.7, bassDb });
    if (moved (Cache::crunchMid, midDb))
        design (Filter::crunchMid, { FilterType::peak, 750, 0.35, midDb });
    if (moved (Cache::crunchTreble, trebleDb))
        design (Filter::crunchTreble, { FilterType::peak, 3500, 0.6, trebleDb });

    // Preamp.
    runFilter (Filter::crunchPreampInput, x, n);

    const float blendTarget = juce::jlimit (0.0f, 1.0f, g / 10.0f);
    if (! driveBlendInitialised)
    {
        driveBlend.setCurrentAndTargetValue (blendTarget);
        driveBlendInitialised = true;
    }
    orv::setSmoothedTarget (driveBlend, blendTarget);

    auto& shelf = filter (Filter::brightBlendShelf);
    const float k = 1.0f + 0.042f * g;
    const float bloom = 0.0588f * b + 1.0f;
    const float gainTrim = 1.0f + 0.021f * g;
    float smooth = crunchSmooth;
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
            const float e = juce::jlimit (0.0f, 1.0f, preampFollower.processSample (0, in));
            mixes[i] = 0.6f + 0.25f * std::pow (e, 0.55f);
            const float bias = juce::jlimit (0.0f, 0.12f, 0.08f * e + 0.01f);
            const float u = 0.6f * (bias + 0.045f);
            c0s[i] = 0.6f * (0.5f * bias - 0.02f);
            bloomed[i] = bloom * in;
            driven[i] = 1.5f * (k * x1 + u);
            biasOnly[i] = 1.5f * u;
            offset[i] = 2.0f * c0s[i];
        }
        for (float* v : { bloomed, driven, biasOnly, offset })
            orv::tanhBlock (v, v, m);
        for (int i = 0; i < m; ++i)
            doubled[i] = 2.0f * ((driven[i] - biasOnly[i]) * gainTrim + c0s[i]);
        orv::tanhBlock (doubled, doubled, m);
        for (int i = 0; i < m; ++i)
        {
            smooth = 0.25f * bloomed[i] + 0.75f * smooth;
            y[i] = (doubled[i] - offset[i]) * mixes[i] + (1.0f - mixes[i]) * smooth;
        }
    }
    crunchSmooth = std::abs (smooth) < 1.0e-8f ? 0.0f : smooth;
    shelf.snapToZero();
    preampFollower.snapToZero();

    runFilters ({ Filter::crunchPreampPeak, Filter::crunchPreampHighPass, Filter::crunchPreampLowPass }, x, n);

    crunchPreampGain.gain.setGainLinear (1.0f + 1.47f * g);
    processGain (crunchPreampGain, x, n);

    for (int i = 0; i < n; ++i)
    {
        const float y = std::copysign (std::pow (std::abs (x[i]), 1.08f), x[i]);
        x[i] = y * (y * y + 27.0f) / (9.0f * y * y + 27.0f + 1.0e-6f);
    }
    runFilter (Filter::crunchPreampOutput, x, n);

    setGainDecibelsCached (crunchLevel, 2.45f * b);
    processGain (crunchLevel, x, n);
    shapers::tanhOfScaled (x, n, 1.5f);
}

// ---- both channels ---------------------------------------------------------------------------

void AmpChannelChain::processClipper (float* x, int n, const ParameterSnapshot& s) noexcept
{
    processGain (commonGain, x, n);

    const float master = s.ampMaster;
    orv::setSmoothedTarget (padeDrive, master <= 5.0f ? 1.0f : 1.0f + 2.6f * (master - 5.0f) / 5.0f);
    if (! padeDrive.isSmoothing())
    {
        const float d = padeDrive.getCurrentValue();
        const float offset = shapers::padeOffset (d);
        for (int i = 0; i < n; ++i)
            x[i] = shapers::pade (x[i], d, offset);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            x[i] = shapers::pade (x[i], padeDrive.getNextValue());
    }

    if (activeCrunch)
    {
        runFilters ({ Filter::crunchBass, Filter::crunchMid, Filter::crunchTreble }, x, n);
    }
    else
    {
        runFilters ({ Filter::cleanPostShelf, Filter::cleanPostPeak, Filter::cleanTreble }, x, n);
    }
}

void AmpChannelChain::processPowerAmp (float* x, int n, const ParameterSnapshot& s) noexcept
{
    const float master = s.ampMaster;
    const float k = activeCrunch ? 5.0f : 3.0f;
    const float d1 = k * master / 10.0f + 1.0f;
    const float d2 = 0.75f * k * master / 10.0f + 1.0f;

    orv::setSmoothedTarget (valveRamp, s.powerAmp6L6 ? 1.0f : 0.0f);

    float* second = generalBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (second, x, n);

    // First voicing: tanh (g (d1 x + b)) minus the same at 0, so silence stays exact silence
    // (the offset goes through the same block function as the samples).
    const float g = activeCrunch ? 2.0f : 0.9f, b = activeCrunch ? -0.1f : 0.05f;
    float offset = g * (d1 * 0.0f + b);
    orv::tanhBlock (&offset, &offset, 1);
    for (int i = 0; i < n; ++i)
        x[i] = g * (d1 * x[i] + b);
    orv::tanhBlock (x, x, n);
    for (int i = 0; i < n; ++i)
        x[i] -= offset;

    // Second voicing, in the copy.
    const float scale = 1.198f * d2 / 1.6f;
    float* t = secondBuffer.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        second[i] = scale * second[i];
    orv::tanhBlock (second, t, n);
    for (int i = 0; i < n; ++i)
    {
        const float u = second[i];
        const float r = u / (0.925f * u * u + 1.0f);
        second[i] = 1.6f * (r + 0.55f * (t[i] - r));
    }
    runFilters ({ Filter::powerAmpLowShelf, Filter::powerAmpPeak, Filter::powerAmpHighShelf }, second, n);

    blendIn (x, second, n, valveRamp);
}

void AmpChannelChain::processSag (float* x, int n, const ParameterSnapshot& s) noexcept
{
    const bool sagOn = s.sagAmount > 0.01f;
    if (sagOn)
        sagDepth = juce::jlimit (0.0f, 10.0f, s.sagAmount);
    orv::setSmoothedTarget (sagDepthRamp, sagDepth);
    orv::setSmoothedTarget (sagOnRamp, sagOn ? 1.0f : 0.0f);

    if (! sagOnRamp.isSmoothing() && sagOnRamp.getCurrentValue() == 0.0f)
    {
        // Off: the follower keeps tracking so that switching on starts from a live envelope.
        for (int i = 0; i < n; ++i)
            sagFollower.processSample (0, x[i]);
        sagDepthRamp.skip (n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float e = sagFollower.processSample (0, x[i]);
            const float depth = sagDepthRamp.getNextValue();
            const float on = sagOnRamp.getNextValue();
            const float g = juce::jmax (1.0f - 4.0f * (depth / 10.0f - 0.5f) * e, 0.1f);
            x[i] = x[i] + (g * x[i] - x[i]) * on;
        }
    }
    sagFollower.snapToZero();
}

void AmpChannelChain::processCrunchPeaks (float* x, int n, const Tone& t) noexcept
{
    const float midHz = t.mid >= 5.0f ? 700.0f : 400.0f;
    const float midDb = t.mid >= 5.0f ? 4.0f * (t.mid - 5.0f) / 5.0f : 4.8f * t.mid / 5.0f - 4.8f;
    const bool frequencyMoved = moved (Cache::crunchMidFrequency, midHz);
    const bool gainMoved = moved (Cache::crunchMidGain, midDb);
    if (frequencyMoved || gainMoved)
        design (Filter::crunchMidPeak, { FilterType::peak, midHz, 0.6, midDb });

    const float trebleDb = t.treble > 5.0f ? 2.88f * (t.treble - 5.0f) / 5.0f : 2.0f * t.treble / 5.0f - 2.0f;
    if (moved (Cache::crunchTrebleDriven, trebleDb))
        design (Filter::crunchTreblePeak, { FilterType::peak, 3200, 0.4, trebleDb });

    runFilters ({ Filter::crunchPeak2400, Filter::crunchPeak5500, Filter::crunchMidPeak, Filter::crunchTreblePeak }, x, n);
}

void AmpChannelChain::processPresenceDepth (float* x, int n, const Tone& t) noexcept
{
    const float depthDb = 2.4f * t.depth;
    const float presenceDb = 1.8f * t.presence;
    const float upperDb = t.presence > 5.0f ? t.presence - 5.0f : 0.0f;
    if (moved (Cache::depth, depthDb))
        design (Filter::depth, { FilterType::peak, 90, 0.5, depthDb });
    if (moved (Cache::presence, presenceDb))
        design (Filter::presence, { FilterType::peak, 5000, 0.5, presenceDb });
    if (moved (Cache::upperPresence, upperDb))
        design (Filter::upperPresence, { FilterType::peak, 1630, 0.5, upperDb });

    runFilters ({ Filter::depth, Filter::presence, Filter::upperPresence }, x, n);
}

void AmpChannelChain::processAmpOutput (float* x, int n, const ParameterSnapshot& s) noexcept
{
    setGainDecibelsCached (ampOutput, activeCrunch ? s.ampCh2Output - 1.0f : s.ampCh1Output + 1.5f);
    processGain (ampOutput, x, n);
    juce::FloatVectorOperations::multiply (x, ampOutputFactor, n);
}
