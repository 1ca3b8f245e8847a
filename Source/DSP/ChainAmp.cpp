// The amp section of the chain, on the audio thread: tone ramps, the CLEAN and CRUNCH
// preamps, the common Pade clipper, power amp with its two valve voicings, sag, the
// CRUNCH-only peaks, presence and depth, and the amp output trim.
#include "DSP/AmpChannelChain.h"
#include "DSP/FastMath.h"
#include "DSP/SmoothingCompat.h"


// Each tone ramp gives one value for the whole piece of n samples, so the channel steps, which
// turn ctx.tone into decibels, work with a constant tone and must come after this.
void AmpChannelChain::advanceToneRamps (int n, const ParameterSnapshot& s) noexcept
{
    // The values are handed over by position, so this order must match both toneRamps and the
    // fields of Tone; v has room for five ramps.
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
    // Done for each lane ahead of the split below, so a ramp advances once per piece whichever way
    // the lanes go on.
    lanes.each ([&] (AmpChannelChain& c, float*) { c.advanceToneRamps (n, s); });
    // Chains on different channels (one has switched already) go their own ways.
    if (lanes.count == 2 && lanes.chains[0]->ctx.activeCrunch != lanes.chains[1]->ctx.activeCrunch)
    {
        // processAmpStages reads the channel from lane 0 alone, so a mixed pair passed whole would
        // send lane 1 through the other channel's preamp and filters.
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
    ChainPowerAmp::sag (lanes.of (&AmpChannelChain::powerAmp), n, power);
    if (crunch)
    {
        lanes.each ([] (AmpChannelChain& c, float*) { c.powerAmp.designCrunchPeaks(); });
        runFilters (lanes, { Filter::crunchPeak2400, Filter::crunchPeak5500, Filter::crunchMidPeak, Filter::crunchTreblePeak },
                    Buffer::main, n);
    }
    lanes.each ([] (AmpChannelChain& c, float*) { c.powerAmp.designPresenceDepth(); });
    runFilters (lanes, { Filter::depth, Filter::presence, Filter::upperPresence }, Buffer::main, n);
    // The cab works lane by lane between the output trim and the voicing filters, which take both
    // lanes in one pass again.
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
    const auto settings = CleanChannel::Settings::from (s);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.clean.startBrightBlend (x, n, settings); });
    // The shelf filters the copy in the general buffer while the main signal stays as it was, so
    // brightBlend can mix the two. brightBlend then refills that buffer for the next shelf, so
    // these steps cannot change places.
    runFilters (lanes, { Filter::brightBlendShelf }, Buffer::general, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.clean.brightBlend (x, n, settings); });
    runFilters (lanes, { Filter::brightSwitchShelf }, Buffer::general, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.clean.volume (x, n, settings); });
    // volume has just redesigned these two if their gains moved. It designs cleanTreble as well,
    // but that filter runs only in processClipper.
    runFilters (lanes, { Filter::cleanBass, Filter::cleanMid }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.clean.output (x, n, settings); });
}

// ---- CRUNCH ----------------------------------------------------------------------------------

void AmpChannelChain::processCrunch (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    const auto settings = CrunchChannel::Settings::from (s);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.crunch.startTight (x, n, settings); });
    runFilters (lanes, { Filter::crunchTight }, Buffer::general, n);
    // Blends in the copy the tight filter has just worked on, and designs the tone stack that
    // processClipper runs later.
    lanes.each ([n] (AmpChannelChain& c, float* x) { c.crunch.tone (x, n); });
    runFilters (lanes, { Filter::crunchPreampInput }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.crunch.preamp (x, n, settings); });
    runFilters (lanes, { Filter::crunchPreampPeak, Filter::crunchPreampHighPass, Filter::crunchPreampLowPass }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.crunch.drive (x, n, settings); });
    runFilters (lanes, { Filter::crunchPreampOutput }, Buffer::main, n);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.crunch.output (x, n, settings); });
}

// ---- both channels ---------------------------------------------------------------------------

void AmpChannelChain::processClipper (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.clipperDrive (x, n, s); });
    // These filters sit behind the clipper, so their boosts and cuts shape the clipped signal
    // without changing how hard it was driven.
    if (lanes.chains[0]->ctx.activeCrunch)
        runFilters (lanes, { Filter::crunchBass, Filter::crunchMid, Filter::crunchTreble }, Buffer::main, n);
    else
        runFilters (lanes, { Filter::cleanPostShelf, Filter::cleanPostPeak, Filter::cleanTreble }, Buffer::main, n);
}

void AmpChannelChain::clipperDrive (float* x, int n, const ParameterSnapshot& s) noexcept
{
    processGain (commonGain, x, n);

    const float master = s.ampMaster;
    // The drive stays at 1 up to a master of 5, then rises in a straight line to 3.6 at 10: a
    // master of 7.5 gives 1 + 2.6 * 2.5 / 5 = 2.3. Both branches give 1 at 5, so there is no jump.
    orv::setSmoothedTarget (padeDrive, master <= 5.0f ? 1.0f : 1.0f + 2.6f * (master - 5.0f) / 5.0f);
    // At rest the drive's offset is the same for the whole block and is worked out once; a moving
    // ramp needs a new drive for each sample.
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
    // Only the general buffer is filtered here, so this has to stand between voicings and
    // blendVoicings.
    runFilters (lanes, { Filter::powerAmpLowShelf, Filter::powerAmpPeak, Filter::powerAmpHighShelf }, Buffer::general, n);
    lanes.each ([n] (AmpChannelChain& c, float* x) { c.powerAmp.blendVoicings (x, n); });
}
