// The amp section of the chain, on the audio thread: tone ramps, the CLEAN and CRUNCH
// preamps, the common Pade clipper, power amp with its two valve voicings, sag, the
// CRUNCH-only peaks, presence and depth, and the amp output trim.
#include "DSP/AmpChannelChain.h"
#include "DSP/FastMath.h"
#include "DSP/SmoothingCompat.h"


void AmpChannelChain::advanceToneRamps (int n, const ParameterSnapshot& s) noexcept
{
    const float targets[] = { s.ampBass, s.ampMid, s.ampTreble, s.ampPresence, s.ampDepth };
    float v[5];
    for (size_t i = 0; i < toneRamps.size(); ++i)
    {
        orv::setSmoothedTarget (toneRamps[i], targets[i]);
        v[i] = takeBlockRampValue (n, toneRamps[i]);
    }
    ctx.tone = { v[0], v[1], v[2], v[3], v[4] };
}

void AmpChannelChain::processAmpSection (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    lanes.each ([&] (AmpChannelChain& c, float*) { c.advanceToneRamps (n, s); });
    // Chains on different channels (one has switched already) go their own ways.
    if (lanes.count == 2 && lanes.chains[0]->ctx.activeCrunch != lanes.chains[1]->ctx.activeCrunch)
    {
        processAmpStages (lanes.single (0), n, s);
        processAmpStages (lanes.single (1), n, s);
        return;
    }
    processAmpStages (lanes, n, s);
}

void AmpChannelChain::processAmpStages (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    const bool crunch = lanes.chains[0]->ctx.activeCrunch;
    if (crunch)
        processCrunch (lanes, n, s);
    else
        processClean (lanes, n, s);

    processClipper (lanes, n, s);
    processPowerAmp (lanes, n, s);
    const auto power = ChainPowerAmp::Settings::from (s);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.powerAmp.sag (x, n, power); });
    if (crunch)
    {
        lanes.each ([] (AmpChannelChain& c, float*) { c.powerAmp.designCrunchPeaks(); });
        runFilters (lanes, { Filter::crunchPeak2400, Filter::crunchPeak5500, Filter::crunchMidPeak, Filter::crunchTreblePeak },
                    Buffer::main, n);
    }
    lanes.each ([] (AmpChannelChain& c, float*) { c.powerAmp.designPresenceDepth(); });
    runFilters (lanes, { Filter::depth, Filter::presence, Filter::upperPresence }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) {
        c.powerAmp.output (x, n, power);
        c.cab.process (x, n, CabStage::Settings::from (s), c.ctx.sampleRate);
    });
    runFilters (lanes, { Filter::voicing1, Filter::voicing2, Filter::voicing3, Filter::voicing4, Filter::voicing5,
                         Filter::voicing6, Filter::voicing7, Filter::voicing8 },
                Buffer::main, n);
}

// ---- CLEAN -----------------------------------------------------------------------------------

void AmpChannelChain::processClean (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.cleanBrightBlend (x, n, s); });
    runFilters (lanes, { Filter::brightSwitchShelf }, Buffer::general, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.cleanVolume (x, n, s); });
    runFilters (lanes, { Filter::cleanBass, Filter::cleanMid }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.cleanOutput (x, n, s); });
}

// The 2200 Hz shelf comes in with Vol1; the bright switch's shelf runs on a copy.
void AmpChannelChain::cleanBrightBlend (float* x, int n, const ParameterSnapshot& s) noexcept
{
    const float blendTarget = juce::jlimit (0.0f, 1.0f, s.ampVol1 / 10.0f);
    if (! brightBlendInitialised)
    {
        brightBlend.setCurrentAndTargetValue (blendTarget);
        brightBlendInitialised = true;
    }
    orv::setSmoothedTarget (brightBlend, blendTarget);
    auto& shelf = ctx.filter (Filter::brightBlendShelf);
    for (int i = 0; i < n; ++i)
        x[i] = x[i] + (shelf.processSample (x[i]) - x[i]) * brightBlend.getNextValue();
    shelf.snapToZero();

    orv::setSmoothedTarget (brightSwitch, s.ampBright ? 1.0f : 0.0f);
    juce::FloatVectorOperations::copy (ctx.generalBuffer.getWritePointer (0), x, n);
}

void AmpChannelChain::cleanVolume (float* x, int n, const ParameterSnapshot& s) noexcept
{
    blendIn (x, ctx.generalBuffer.getReadPointer (0), n, brightSwitch);
    setGainDecibelsCached (cleanVol1, 1.8f * s.ampVol1 - 6.0f);
    processGain (cleanVol1, x, n);
    shapers::cleanPade08 (x, n);

    const float bassDb = 2.4f * ctx.tone.bass - 16.0f;
    const float midDb = 3.2f * ctx.tone.mid - 22.0f;
    const float trebleDb = 2.0f * ctx.tone.treble - 12.0f;
    if (ctx.moved (ChainContext::Cache::cleanBass, bassDb))
        ctx.design (Filter::cleanBass, { FilterType::lowShelf, 150, 0.7, bassDb });
    if (ctx.moved (ChainContext::Cache::cleanMid, midDb))
        ctx.design (Filter::cleanMid, { FilterType::peak, 600, 0.5, midDb });
    if (ctx.moved (ChainContext::Cache::cleanTreble, trebleDb))
        ctx.design (Filter::cleanTreble, { FilterType::highShelf, 2500, 0.7, trebleDb });
}

void AmpChannelChain::cleanOutput (float* x, int n, const ParameterSnapshot& s) noexcept
{
    setGainDecibelsCached (cleanVol2, 3.5f * s.ampVol2);
    processGain (cleanVol2, x, n);
    shapers::cleanPade12 (x, n);
    processGain (cleanTrim, x, n);
}

// ---- CRUNCH ----------------------------------------------------------------------------------

void AmpChannelChain::processCrunch (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    lanes.each ([&] (AmpChannelChain& c, float* x) {
        orv::setSmoothedTarget (c.tightRamp, s.ampDjent ? 1.0f : 0.0f);
        juce::FloatVectorOperations::copy (c.ctx.generalBuffer.getWritePointer (0), x, n);
    });
    runFilters (lanes, { Filter::crunchTight }, Buffer::general, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.crunchTone (x, n); });
    runFilters (lanes, { Filter::crunchPreampInput }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.crunchPreamp (x, n, s); });
    runFilters (lanes, { Filter::crunchPreampPeak, Filter::crunchPreampHighPass, Filter::crunchPreampLowPass }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.crunchDrive (x, n, s); });
    runFilters (lanes, { Filter::crunchPreampOutput }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.crunchOutput (x, n, s); });
}

void AmpChannelChain::crunchTone (float* x, int n) noexcept
{
    blendIn (x, ctx.generalBuffer.getReadPointer (0), n, tightRamp);

    const float bassDb = 2.0f * ctx.tone.bass - 10.0f;
    const float midDb = ctx.tone.mid > 5.0f ? 3.0f * (ctx.tone.mid - 5.0f) : 1.5f * ctx.tone.mid - 7.5f;
    const float trebleDb = juce::jlimit (-12.0f, 12.0f, 3.0f * (ctx.tone.treble - 5.0f));
    if (ctx.moved (ChainContext::Cache::crunchBass, bassDb))
        ctx.design (Filter::crunchBass, { FilterType::peak, 150, 0.7, bassDb });
    if (ctx.moved (ChainContext::Cache::crunchMid, midDb))
        ctx.design (Filter::crunchMid, { FilterType::peak, 750, 0.35, midDb });
    if (ctx.moved (ChainContext::Cache::crunchTreble, trebleDb))
        ctx.design (Filter::crunchTreble, { FilterType::peak, 3500, 0.6, trebleDb });
}

void AmpChannelChain::crunchPreamp (float* x, int n, const ParameterSnapshot& s) noexcept
{
    const float g = s.ampVol1; // "Gain 1"
    const float b = s.ampVol2; // "Gain 2" (bloom)

    const float blendTarget = juce::jlimit (0.0f, 1.0f, g / 10.0f);
    if (! driveBlendInitialised)
    {
        driveBlend.setCurrentAndTargetValue (blendTarget);
        driveBlendInitialised = true;
    }
    orv::setSmoothedTarget (driveBlend, blendTarget);

    auto& shelf = ctx.filter (Filter::brightBlendShelf);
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
}

void AmpChannelChain::crunchDrive (float* x, int n, const ParameterSnapshot& s) noexcept
{
    crunchPreampGain.gain.setGainLinear (1.0f + 1.47f * s.ampVol1);
    processGain (crunchPreampGain, x, n);

    for (int i = 0; i < n; ++i)
    {
        const float y = std::copysign (std::pow (std::abs (x[i]), 1.08f), x[i]);
        x[i] = y * (y * y + 27.0f) / (9.0f * y * y + 27.0f + 1.0e-6f);
    }
}

void AmpChannelChain::crunchOutput (float* x, int n, const ParameterSnapshot& s) noexcept
{
    setGainDecibelsCached (crunchLevel, 2.45f * s.ampVol2);
    processGain (crunchLevel, x, n);
    shapers::tanhOfScaled (x, n, 1.5f);
}

// ---- both channels ---------------------------------------------------------------------------

void AmpChannelChain::processClipper (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.clipperDrive (x, n, s); });
    if (lanes.chains[0]->ctx.activeCrunch)
        runFilters (lanes, { Filter::crunchBass, Filter::crunchMid, Filter::crunchTreble }, Buffer::main, n);
    else
        runFilters (lanes, { Filter::cleanPostShelf, Filter::cleanPostPeak, Filter::cleanTreble }, Buffer::main, n);
}

void AmpChannelChain::clipperDrive (float* x, int n, const ParameterSnapshot& s) noexcept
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
}

void AmpChannelChain::processPowerAmp (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    const auto settings = ChainPowerAmp::Settings::from (s);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.powerAmp.voicings (x, n, settings); });
    runFilters (lanes, { Filter::powerAmpLowShelf, Filter::powerAmpPeak, Filter::powerAmpHighShelf }, Buffer::general, n);
    lanes.each ([n] (AmpChannelChain& c, float* x) { c.powerAmp.blendVoicings (x, n); });
}
