// The chain's first stages, on the audio thread: input gain and high-pass, and
// the SNAPPER, ELEGANTE and MORSO pedals (each inside the common on/off mix frame).
#include "DSP/AmpChannelChain.h"
#include "DSP/FastMath.h"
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
    const float u = juce::jlimit (0.0f, 1.0f, d / 10.0f) / 0.45f;
    const float k = juce::jmax (u - 1.0f, 0.0f);
    const float gainExtra = 1.0f + 1.1f * k * std::sqrt (k);
    const float v = juce::jlimit (0.0f, 1.0f, u);
    const float mix = v < 0.5f ? 0.5f * v : 0.25f + 1.5f * (v - 0.5f);
    return { mix,
             (12.0f * mix + 1.0f) * gainExtra,
             0.5f / (20.0f * mix * gainExtra + 1.0f),
             (7.0f * mix + 1.0f) * gainExtra,
             1.0f / (0.4f * mix * gainExtra + 1.0f) };
}

} // namespace

// ---- input stage -----------------------------------------------------------------------------

void AmpChannelChain::processInputStage (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.processInputGain (x, n, s); });
    // Both high-passes of every lane in one pass: the 40 Hz one on the signal, the 180 Hz one
    // on its copy.
    Biquad* sections[4];
    float* buffers[4];
    for (int k = 0; k < lanes.count; ++k)
    {
        auto& c = *lanes.chains[k];
        sections[2 * k] = &c.filter (Filter::inputHpfOff);
        sections[2 * k + 1] = &c.filter (Filter::inputHpfOn);
        buffers[2 * k] = lanes.x[k];
        buffers[2 * k + 1] = c.secondBuffer.getWritePointer (0);
    }
    Biquad::processIndependent (sections, buffers, 2 * lanes.count, n);
    lanes.each ([n] (AmpChannelChain& c, float* x) { c.processInputMix (x, n); });
}

void AmpChannelChain::processInputGain (float* x, int n, const ParameterSnapshot& s) noexcept
{
    // CRUNCH runs 3 dB hotter into its own gain structure.
    setGainDecibelsCached (inputGain, s.inputGain - (activeCrunch ? 3.0f : 0.0f));
    processGain (inputGain, x, n);

    orv::setSmoothedTarget (hpfMix, s.ampHighPass ? 1.0f : 0.0f);
    juce::FloatVectorOperations::copy (secondBuffer.getWritePointer (0), x, n);
}

void AmpChannelChain::processInputMix (float* x, int n) noexcept
{
    if (! hpfMix.isSmoothing() && hpfMix.getCurrentValue() == 0.0f)
        return; // a + (b - a) * 0 is a
    const float* copy = secondBuffer.getReadPointer (0);
    for (int i = 0; i < n; ++i)
        x[i] = x[i] + (copy[i] - x[i]) * hpfMix.getNextValue();
}

// ---- SNAPPER ---------------------------------------------------------------------------------

void AmpChannelChain::setSnapperTimes (float snapValue) noexcept
{
    const float snap = juce::jlimit (0.0f, 100.0f, snapValue) / 100.0f;
    if (snap > 0.5f)
    {
        snapDetector.setAttackTime (3.0f + 74.0f * (snap - 0.5f));
        snapDetector.setReleaseTime (180.0f + 640.0f * (snap - 0.5f));
    }
    else
    {
        snapDetector.setAttackTime (1.0f + 4.0f * snap);
        snapDetector.setReleaseTime (30.0f + 300.0f * snap);
    }
}

void AmpChannelChain::processSnapper (float* x, int n, const ParameterSnapshot& s) noexcept
{
    const float sens = s.snapPedalSensitivity;
    const float snap = juce::jlimit (0.0f, 100.0f, s.snapPedalSnap);
    float thrDb = -10.0f - 3.0f * sens;
    if (snap > 50.0f)
        thrDb -= 6.0f * (snap - 50.0f) / 50.0f;
    // Below this envelope there is nothing to reduce; above it the 6:1 curve applies.
    const float thrLinear = std::pow (10.0f, thrDb / 20.0f);

    setGainDecibelsCached (snapMakeup, 0.9f * sens + 3.0f);

    for (int i = 0; i < n; ++i)
    {
        const float e = snapDetector.processSample (0, x[i]) + 1.0e-9f;
        if (e <= thrLinear)
            continue;
        const float level = juce::jmax (20.0f * std::log10 (e), -100.0f);
        const float over = level - thrDb;
        if (over <= 0.0f)
            continue;
        const float reduction = 0.8333333f * over;
        x[i] *= -reduction <= -100.0f ? 0.0f : std::pow (10.0f, -reduction / 20.0f);
    }
    snapDetector.snapToZero();

    processGain (snapMakeup, x, n);
    setGainDecibelsCached (snapOutput, s.snapPedalOutput - 2.0f);
    processGain (snapOutput, x, n);

    shapers::tanhOfScaled (x, n, 1.8f);
}

// ---- ELEGANTE --------------------------------------------------------------------------------

void AmpChannelChain::processElegante (float* x, int n, const ParameterSnapshot& s) noexcept
{
    setGainDecibelsCached (eleganteDrive, 2.5f * s.elegantePedalDrive + 5.0f);
    setGainDecibelsCached (eleganteLevel, s.elegantePedalLevel);

    runFilter (Filter::eleganteLowCut, x, n);
    processGain (eleganteDrive, x, n);
    runFilter (Filter::eleganteMid, x, n);
    shapers::tanhOfScaled (x, n, 2.0f);
    runFilters ({ Filter::eleganteHighCut, Filter::eleganteTone, Filter::eleganteBite }, x, n);
    processGain (eleganteLevel, x, n);
    processGain (eleganteTrim, x, n);
}

// ---- MORSO -----------------------------------------------------------------------------------

void AmpChannelChain::designMorsoMode1 (float drive) noexcept
{
    if (sampleRate <= 0.0)
        return;
    const double s = juce::jlimit (0.0f, 1.0f, drive / 10.0f);
    design (Filter::morsoPeak5000Wide, { FilterType::peak, 5000, 0.3, 3.0 * s });
    design (Filter::morsoPeak5000, { FilterType::peak, 5000, 0.707, 3.0 * s + 2.0 });
    design (Filter::morsoLowShelf90, { FilterType::lowShelf, 90, 0.3, 6.0 * s });
    morsoLastDrive = drive;
}

void AmpChannelChain::clearMorsoMode (bool mode) noexcept
{
    if (! mode)
    {
        filter (Filter::morsoHighPass15).reset();
        filter (Filter::morsoPeak45).reset();
        return;
    }
    for (auto f : { Filter::morsoLowShelf90, Filter::morsoPeak1500, Filter::morsoPeak5000, Filter::morsoPeak5000Wide })
        filter (f).reset();
    morsoSlew = 0.0f;
}

// A mode switch fades from the old voice to the new one.
void AmpChannelChain::followMorsoMode (const ParameterSnapshot& s) noexcept
{
    morsoRequestedDrive = std::isfinite (s.morsoPedalDrive) ? juce::jlimit (0.0f, 10.0f, s.morsoPedalDrive) : 0.0f;
    morsoRequestedMode = s.morsoPedalType;

    // A mode flipped back during a fade snaps to the mode the fade is closer to.
    if (morsoSwitching && morsoRequestedMode != morsoToMode)
    {
        morsoCurrentMode = morsoFade.getCurrentValue() >= 0.5f ? morsoToMode : morsoFromMode;
        morsoSwitching = false;
        morsoFade.setCurrentAndTargetValue (1.0f);
    }
    if (! morsoSwitching && morsoRequestedMode != morsoCurrentMode)
    {
        morsoFromMode = morsoCurrentMode;
        morsoToMode = morsoRequestedMode;
        morsoFade.setCurrentAndTargetValue (0.0f);
        orv::setSmoothedTarget (morsoFade, 1.0f);
        morsoSwitching = true;
        clearMorsoMode (morsoToMode);
    }
}

void AmpChannelChain::processMorso (float* x, int n, const ParameterSnapshot& s) noexcept
{
    followMorsoMode (s);
    orv::setSmoothedTarget (morsoDrive, morsoRequestedDrive);

    const bool usesMode1 = morsoRequestedMode || (morsoSwitching && (morsoFromMode || morsoToMode));
    if (usesMode1 && std::abs (morsoDrive.getCurrentValue() - morsoLastDrive) > 0.01f)
        designMorsoMode1 (morsoDrive.getCurrentValue());

    auto& hp15 = filter (Filter::morsoHighPass15);
    auto& peak45 = filter (Filter::morsoPeak45);
    auto& shelf90 = filter (Filter::morsoLowShelf90);
    auto& peak1500 = filter (Filter::morsoPeak1500);
    auto& peak5000 = filter (Filter::morsoPeak5000);
    auto& peak5000Wide = filter (Filter::morsoPeak5000Wide);

    const bool driveRamping = morsoDrive.isSmoothing();
    auto m = mapMorsoDrive (morsoDrive.getCurrentValue());

    auto mode0 = [&] (float in) noexcept {
        const float a = peak45.processSample (hp15.processSample (in));
        const float z = juce::jlimit (-1.0f, 1.0f, a) * m.drive0;
        const float z2 = z * z, z3 = z2 * z, z5 = z3 * z2;
        return orv::fastTanh (z + 0.2f * z2 - 0.6f * z3 + 0.4f * z5) * morsoOutput0;
    };
    auto mode1 = [&] (float in) noexcept {
        const float c = peak5000.processSample (peak1500.processSample (shelf90.processSample (in)));
        const float slewed = juce::jlimit (morsoSlew - m.slew1, morsoSlew + m.slew1, c);
        morsoSlew = slewed;
        float q = slewed * m.drive1;
        if (slewed <= 0.0f)
            q *= 0.7f;
        const float w = orv::fastTanh (q) * m.output1 * m.mix + (1.0f - m.mix) * c;
        return peak5000Wide.processSample (w) * morsoOutput1;
    };
    auto voice = [&] (bool mode, float in) noexcept { return mode ? mode1 (in) : mode0 (in); };

    for (int i = 0; i < n; ++i)
    {
        if (driveRamping)
            m = mapMorsoDrive (morsoDrive.getNextValue());
        if (! morsoSwitching)
            x[i] = voice (morsoCurrentMode, x[i]);
        else
        {
            const float a = voice (morsoFromMode, x[i]);
            const float b = voice (morsoToMode, x[i]);
            x[i] = a + (b - a) * morsoFade.getNextValue();
        }
    }
    for (auto* f : { &hp15, &peak45, &shelf90, &peak1500, &peak5000, &peak5000Wide })
        f->snapToZero();

    if (morsoSwitching && ! morsoFade.isSmoothing())
    {
        morsoSwitching = false;
        morsoCurrentMode = morsoToMode;
        morsoFade.setCurrentAndTargetValue (1.0f);
    }

    setGainDecibelsCached (morsoLevel, s.morsoPedalLevel);
    processGain (morsoLevel, x, n);
}
