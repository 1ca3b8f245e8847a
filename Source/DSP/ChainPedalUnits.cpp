/*
 * Turns blocks of samples into three pedal sounds, with settings copied out of the parameter
 * snapshot. SNAPPER follows the input's envelope and lowers samples above a threshold, ELEGANTE
 * filters around a tanh stage, and MORSO runs one of two shaping voices, or both while it fades
 * between them. ELEGANTE and MORSO keep their filters in the chain's context and take one or two
 * lanes at once, while gains and ramps stay per pedal. MORSO's process has a fixed order: take the
 * request, redesign filters, run the voices, close a finished fade, apply the level.
 */
#include "DSP/ChainPedalUnits.h"
#include "DSP/FastMath.h"
#include "DSP/FastMathExactBlock.h"
#include "DSP/FastMathPow.h"
#include "DSP/ParameterSnapshot.h"
#include "DSP/SmoothingCompat.h"

namespace
{
// What a MORSO drive value (0..10) turns into.
struct MorsoDriveMap
{
    float mix, drive0, slew1, drive1, output1;
};

MorsoDriveMap mapMorsoDrive (float d) noexcept
{
    // The mix is fully wet from a drive of 4.5, where u is 1; beyond that only gainExtra grows.
    // Drive 9 gives u = 2, k = 1 and gainExtra = 2.1, so drive0 is 13 * 2.1 = 27.3.
    const float u = juce::jlimit (0.0f, 1.0f, d / 10.0f) / 0.45f;
    const float k = juce::jmax (u - 1.0f, 0.0f);
    const float gainExtra = 1.0f + 1.1f * k * std::sqrt (k);
    const float v = juce::jlimit (0.0f, 1.0f, u);
    // Two straight lines that meet at v = 0.5: the first half reaches a mix of 0.25, the second
    // climbs three times as steeply to 1.
    const float mix = v < 0.5f ? 0.5f * v : 0.25f + 1.5f * (v - 0.5f);
    return { mix,
             (12.0f * mix + 1.0f) * gainExtra,
             0.5f / (20.0f * mix * gainExtra + 1.0f),
             (7.0f * mix + 1.0f) * gainExtra,
             1.0f / (0.4f * mix * gainExtra + 1.0f) };
}

// Mode 0's shaper before its tanh, on the clipped and driven sample.
inline float morsoMode0Polynomial (float z) noexcept
{
    // The even z2 term makes the curve asymmetric: z = 1 gives 1.0 but z = -1 gives -0.6.
    const float z2 = z * z, z3 = z2 * z, z5 = z3 * z2;
    return z + 0.2f * z2 - 0.6f * z3 + 0.4f * z5;
}

// Mode 1's slew limiter on the filtered sample, and the asymmetric drive into its tanh.
inline float morsoMode1Slewed (float c, float& slew, const MorsoDriveMap& m) noexcept
{
    // The output moves by at most slew1 per sample: from 0.1 with a step of 0.02, an input of 0.5
    // gives 0.12. The caller owns the state, which must carry over between blocks.
    const float slewed = juce::jlimit (slew - m.slew1, slew + m.slew1, c);
    slew = slewed;
    float q = slewed * m.drive1;
    if (slewed <= 0.0f)
        q *= 0.7f;
    return q;
}

using F = ChainFilter;
} // namespace

// ---- SNAPPER ---------------------------------------------------------------------------------

SnapperPedal::Settings SnapperPedal::Settings::from (const ParameterSnapshot& s) noexcept
{
    return { s.snapPedalSensitivity, s.snapPedalSnap, s.snapPedalOutput };
}

void SnapperPedal::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto* g : { &makeup, &output })
        prepareGain (*g, spec);
    detector.prepare (spec.sampleRate);
}

void SnapperPedal::reset() noexcept
{
    detector.reset();
    makeup.gain.reset();
    output.gain.reset();
}

void SnapperPedal::setTimes (float snapValue) noexcept
{
    const float snap = juce::jlimit (0.0f, 100.0f, snapValue) / 100.0f;
    // Both branches meet at snap 0.5 (attack 3, release 180), so the times don't jump there. The
    // ends are 1 and 30 at snap 0, 40 and 500 at snap 1.
    if (snap > 0.5f)
    {
        detector.setAttackTime (3.0f + 74.0f * (snap - 0.5f));
        detector.setReleaseTime (180.0f + 640.0f * (snap - 0.5f));
    }
    else
    {
        detector.setAttackTime (1.0f + 4.0f * snap);
        detector.setReleaseTime (30.0f + 300.0f * snap);
    }
}

void SnapperPedal::process (float* x, int n, const Settings& s) noexcept
{
    const float sens = s.sensitivity;
    const float snap = juce::jlimit (0.0f, 100.0f, s.snap);
    // Sensitivity 5 with snap 75 gives -10 - 15 - 3 = -28 dB: the upper half of the Snap range
    // lowers the threshold by up to 6 dB more.
    float thrDb = -10.0f - 3.0f * sens;
    if (snap > 50.0f)
        thrDb -= 6.0f * (snap - 50.0f) / 50.0f;
    // Below this envelope there is nothing to reduce; above it the 6:1 curve applies.
    const float thrLinear = std::pow (10.0f, thrDb / 20.0f);

    setGainDecibelsCached (makeup, 0.9f * sens + 3.0f);

    // The detector and the reduction in decibels sample by sample, then the reduced samples'
    // gains in one block.
    constexpr int chunk = 64;
    float exponent[chunk];
    int reduced[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        float* y = x + start;
        int count = 0;
        for (int i = 0; i < m; ++i)
        {
            // The detector must see every sample, also those left alone, because its envelope
            // builds on the previous ones. It reads y[i] before the gain is applied, so the
            // reduction does not feed back into it.
            const float e = detector.processSample (y[i]) + 1.0e-9f;
            if (e <= thrLinear)
                continue;
            const float level = juce::jmax (20.0f * std::log10 (e), -100.0f);
            const float over = level - thrDb;
            if (over <= 0.0f)
                continue;
            // 5/6 of the excess is taken off, which leaves the 6:1 slope: 12 dB over becomes 10 dB
            // of reduction and 2 dB over.
            const float reduction = 0.8333333f * over;
            if (-reduction <= -100.0f)
                y[i] *= 0.0f;
            else
            {
                // Only samples that need a gain are packed here, with their index in reduced. 10
                // dB of reduction stores -0.5, which the block power turns into a gain of about
                // 0.316.
                exponent[count] = -reduction / 20.0f;
                reduced[count++] = i;
            }
        }
        orv::powOfBlock (10.0f, exponent, exponent, count);
        for (int k = 0; k < count; ++k)
            y[reduced[k]] *= exponent[k];
    }
    detector.snapToZero();

    processGain (makeup, x, n);
    // The output gain sits before the tanh, so turning it up adds saturation as well as level.
    setGainDecibelsCached (output, s.output - 2.0f);
    processGain (output, x, n);

    shapers::tanhOfScaled (x, n, 1.8f);
}

// ---- ELEGANTE --------------------------------------------------------------------------------

ElegantePedal::Settings ElegantePedal::Settings::from (const ParameterSnapshot& s) noexcept
{
    return { s.elegantePedalDrive, s.elegantePedalTone, s.elegantePedalBite, s.elegantePedalLevel };
}

void ElegantePedal::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto* g : { &drive, &trim, &level })
        prepareGain (*g, spec);
    setGainDecibelsCached (trim, -10.0f); // fixed, and starts on its value
    trim.gain.reset();
}

void ElegantePedal::reset() noexcept
{
    for (auto* g : { &drive, &trim, &level })
        g->gain.reset();
}

void ElegantePedal::design (const Settings& s) noexcept
{
    using Cache = ChainContext::Cache;
    if (ctx.moved (Cache::eleganteLowCut, 250.0f))
        ctx.design (F::eleganteLowCut, { FilterType::highPass, 250, 0.7, 0 });
    // Tone moves cutoff and Q together: 5 gives 400 + 1800 = 2200 Hz at a Q of 0.95.
    if (ctx.moved (Cache::eleganteTone, s.tone))
        ctx.design (F::eleganteTone, { FilterType::lowPass, 400.0 + 360.0 * s.tone, 0.7 + 0.05 * s.tone, 0 });
    if (ctx.moved (Cache::eleganteBite, s.bite))
        ctx.design (F::eleganteBite, { FilterType::peak, 2300, 0.7, 1.2 * s.bite });
    ctx.design (F::eleganteHighCut, { FilterType::lowPass, 4000, 0.7, 0 });
}

void ElegantePedal::process (const UnitLanes<ElegantePedal>& pedals, int n, const Settings& s) noexcept
{
    pedals.each ([&] (ElegantePedal& p, float*) {
        setGainDecibelsCached (p.drive, 2.5f * s.drive + 5.0f);
        setGainDecibelsCached (p.level, s.level);
    });
    // Lows are cut before the drive gain, so they push the tanh less.
    pedals.runFilters ({ F::eleganteLowCut }, n);
    pedals.each ([n] (ElegantePedal& p, float* x) { processGain (p.drive, x, n); });
    pedals.runFilters ({ F::eleganteMid }, n);
    pedals.each ([n] (ElegantePedal&, float* x) { shapers::tanhOfScaled (x, n, 2.0f); });
    pedals.runFilters ({ F::eleganteHighCut, F::eleganteTone, F::eleganteBite }, n);
    pedals.each ([n] (ElegantePedal& p, float* x) {
        processGain (p.level, x, n);
        processGain (p.trim, x, n);
    });
}

// ---- MORSO -----------------------------------------------------------------------------------

MorsoPedal::Settings MorsoPedal::Settings::from (const ParameterSnapshot& s) noexcept
{
    return { s.morsoPedalDrive, s.morsoPedalLevel, s.morsoPedalType };
}

// After the chain's filter table is prepared: mode 1's drive-following filters are designed
// for the drive last asked for.
void MorsoPedal::prepare (const juce::dsp::ProcessSpec& spec, int fadeSteps)
{
    prepareGain (level, spec);
    // The ramp length must be set before the values. The drive starts at 0 here, so without a
    // later reset() the first block ramps up to the requested drive.
    for (auto* r : { &drive, &fade })
    {
        r->reset (fadeSteps);
        r->setCurrentAndTargetValue (0.0f);
    }
    output1 = std::pow (10.0f, 0.5f / 20.0f);
    output0 = std::pow (10.0f, -5.0f / 20.0f);
    slew = 0.0f;
    designMode1 (requestedDrive);
}

// Settles on what was last asked of it.
void MorsoPedal::reset() noexcept
{
    level.gain.reset();
    slew = 0.0f;
    currentMode = fromMode = toMode = requestedMode;
    switching = false;
    fade.setCurrentAndTargetValue (1.0f);
    drive.setCurrentAndTargetValue (requestedDrive);
    if (ctx.sampleRate > 0.0)
        designMode1 (requestedDrive);
}

void MorsoPedal::designMode1 (float newDrive) noexcept
{
    // Filter coefficients need a sample rate. Returning early leaves lastDrive alone, so process
    // still sees the drive as not applied.
    if (ctx.sampleRate <= 0.0)
        return;
    const double s = juce::jlimit (0.0f, 1.0f, newDrive / 10.0f);
    ctx.design (F::morsoPeak5000Wide, { FilterType::peak, 5000, 0.3, 3.0 * s });
    ctx.design (F::morsoPeak5000, { FilterType::peak, 5000, 0.707, 3.0 * s + 2.0 });
    ctx.design (F::morsoLowShelf90, { FilterType::lowShelf, 90, 0.3, 6.0 * s });
    lastDrive = newDrive;
}

void MorsoPedal::clearMode (bool mode) noexcept
{
    // The idle voice's filters are not run, so their state is old; clearing it keeps leftovers
    // from sounding when the voice fades in.
    if (! mode)
    {
        ctx.filter (F::morsoHighPass15).reset();
        ctx.filter (F::morsoPeak45).reset();
        return;
    }
    for (auto f : { F::morsoLowShelf90, F::morsoPeak1500, F::morsoPeak5000, F::morsoPeak5000Wide })
        ctx.filter (f).reset();
    slew = 0.0f;
}

// A mode switch fades from the old voice to the new one.
void MorsoPedal::followMode (const Settings& s) noexcept
{
    // jlimit does not catch NaN, so non-finite values become 0 here before they can reach the ramp
    // and the filter designs.
    requestedDrive = std::isfinite (s.drive) ? juce::jlimit (0.0f, 10.0f, s.drive) : 0.0f;
    requestedMode = s.mode1;

    // A mode flipped back during a fade snaps to the mode the fade is closer to.
    if (switching && requestedMode != toMode)
    {
        // With two modes, the new request is always fromMode. At a fade of 0.7 the pedal lands on
        // toMode and the next step starts a full fade back; at 0.3 it lands on fromMode, already
        // the request, and no fade follows.
        currentMode = fade.getCurrentValue() >= 0.5f ? toMode : fromMode;
        switching = false;
        fade.setCurrentAndTargetValue (1.0f);
    }
    if (! switching && requestedMode != currentMode)
    {
        fromMode = currentMode;
        toMode = requestedMode;
        // The jump to 0 must come before the target, or it would cancel the ramp just started.
        fade.setCurrentAndTargetValue (0.0f);
        orv::setSmoothedTarget (fade, 1.0f);
        switching = true;
        clearMode (toMode);
    }
}

void MorsoPedal::process (const Lanes& pedals, int n, const Settings& s) noexcept
{
    pedals.each ([&] (MorsoPedal& p, float*) {
        p.followMode (s);
        orv::setSmoothedTarget (p.drive, p.requestedDrive);
        // In steady mode 0 the redesign is skipped; lastDrive then stays old, and the first block
        // that needs mode 1 catches up.
        const bool usesMode1 = p.requestedMode || (p.switching && (p.fromMode || p.toMode));
        // The filters follow a drive ramp in steps, once per block from its value at the block's
        // start, while the per-sample path remaps the gains at each sample.
        if (usesMode1 && std::abs (p.drive.getCurrentValue() - p.lastDrive) > 0.01f)
            p.designMode1 (p.drive.getCurrentValue());
    });

    runVoices (pedals, n);

    pedals.each ([&] (MorsoPedal& p, float* x) {
        p.finishFade();
        setGainDecibelsCached (p.level, s.level);
        processGain (p.level, x, n);
    });
}

MorsoPedal::Voices MorsoPedal::voices() const noexcept
{
    if (switching || drive.isSmoothing())
        return Voices::perSample;
    return currentMode ? Voices::mode1 : Voices::mode0;
}

// One voice at a steady drive runs as passes over the block (the same arithmetic per
// sample); a fade or a drive ramp runs sample by sample. Lanes on different paths go one
// after the other.
void MorsoPedal::runVoices (const Lanes& pedals, int n) noexcept
{
    const auto path = pedals.units[0]->voices();
    // The block passes filter both lanes together, so they need the same path. A single lane has a
    // count of 1 and cannot split again, which ends the recursion.
    if (pedals.count == 2 && pedals.units[1]->voices() != path)
    {
        runVoices (pedals.single (0), n);
        runVoices (pedals.single (1), n);
        return;
    }
    if (path == Voices::perSample)
        pedals.each ([n] (MorsoPedal& p, float* x) { p.runVoicesPerSample (x, n); });
    else if (path == Voices::mode1)
        runMode1 (pedals, n);
    else
        runMode0 (pedals, n);
    pedals.each ([] (MorsoPedal& p, float*) { p.snapFilters(); });
}

void MorsoPedal::snapFilters() noexcept
{
    for (auto f : { F::morsoHighPass15, F::morsoPeak45, F::morsoLowShelf90, F::morsoPeak1500, F::morsoPeak5000,
                    F::morsoPeak5000Wide })
        ctx.filter (f).snapToZero();
}

void MorsoPedal::runMode0 (const Lanes& pedals, int n) noexcept
{
    pedals.runFilters ({ F::morsoHighPass15, F::morsoPeak45 }, n);
    pedals.each ([n] (MorsoPedal& p, float* x) {
        const float drive0 = mapMorsoDrive (p.drive.getCurrentValue()).drive0;
        // Clamping before the gain bounds the polynomial's input to plus or minus drive0, 13 at
        // drive 4.5, so its fifth power cannot run away.
        for (int i = 0; i < n; ++i)
            x[i] = morsoMode0Polynomial (juce::jlimit (-1.0f, 1.0f, x[i]) * drive0);
        orv::fastTanhBlock (x, x, n);
        for (int i = 0; i < n; ++i)
            x[i] = x[i] * p.output0;
    });
}

void MorsoPedal::runMode1 (const Lanes& pedals, int n) noexcept
{
    pedals.runFilters ({ F::morsoLowShelf90, F::morsoPeak1500, F::morsoPeak5000 }, n);
    pedals.each ([n] (MorsoPedal& p, float* x) {
        const auto m = mapMorsoDrive (p.drive.getCurrentValue());
        constexpr int chunk = 64;
        float q[chunk];
        for (int start = 0; start < n; start += chunk)
        {
            const int len = std::min (chunk, n - start);
            float* c = x + start;
            for (int i = 0; i < len; ++i)
                q[i] = morsoMode1Slewed (c[i], p.slew, m);
            orv::fastTanhBlock (q, q, len);
            // At drive 2.25 the mix is 0.25: a quarter shaped signal, three quarters filtered
            // input. From 4.5 up the second term is 0.
            for (int i = 0; i < len; ++i)
                c[i] = q[i] * m.output1 * m.mix + (1.0f - m.mix) * c[i];
        }
    });
    pedals.runFilters ({ F::morsoPeak5000Wide }, n);
    pedals.each ([n] (MorsoPedal& p, float* x) {
        for (int i = 0; i < n; ++i)
            x[i] = x[i] * p.output1;
    });
}

void MorsoPedal::runVoicesPerSample (float* x, int n) noexcept
{
    auto& hp15 = ctx.filter (F::morsoHighPass15);
    auto& peak45 = ctx.filter (F::morsoPeak45);
    auto& shelf90 = ctx.filter (F::morsoLowShelf90);
    auto& peak1500 = ctx.filter (F::morsoPeak1500);
    auto& peak5000 = ctx.filter (F::morsoPeak5000);
    auto& peak5000Wide = ctx.filter (F::morsoPeak5000Wide);

    const bool driveRamping = drive.isSmoothing();
    auto m = mapMorsoDrive (drive.getCurrentValue());

    auto mode0 = [&] (float in) noexcept {
        const float a = peak45.processSample (hp15.processSample (in));
        return orv::fastTanh (morsoMode0Polynomial (juce::jlimit (-1.0f, 1.0f, a) * m.drive0)) * output0;
    };
    auto mode1 = [&] (float in) noexcept {
        const float c = peak5000.processSample (peak1500.processSample (shelf90.processSample (in)));
        const float w = orv::fastTanh (morsoMode1Slewed (c, slew, m)) * m.output1 * m.mix + (1.0f - m.mix) * c;
        return peak5000Wide.processSample (w) * output1;
    };
    auto voice = [&] (bool mode, float in) noexcept { return mode ? mode1 (in) : mode0 (in); };

    for (int i = 0; i < n; ++i)
    {
        if (driveRamping)
            m = mapMorsoDrive (drive.getNextValue());
        if (! switching)
            x[i] = voice (currentMode, x[i]);
        else
        {
            // Both voices must read x[i] before it is overwritten. fromMode and toMode differ
            // during a fade, so no filter runs twice per sample. With a = 0.2, b = 0.6 and a fade
            // of 0.25 the result is 0.3.
            const float a = voice (fromMode, x[i]);
            const float b = voice (toMode, x[i]);
            x[i] = a + (b - a) * fade.getNextValue();
        }
    }
}

void MorsoPedal::finishFade() noexcept
{
    // Until this clears switching, voices() keeps choosing the per-sample path even though the
    // fade has reached 1.
    if (switching && ! fade.isSmoothing())
    {
        switching = false;
        currentMode = toMode;
        fade.setCurrentAndTargetValue (1.0f);
    }
}
