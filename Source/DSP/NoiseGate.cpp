/*
 * Gates a buffer in place by tracking its smoothed power and pulling a gain toward 0 or 1, then
 * blends the gated signal with the input through a ramped mix. prepare comes first, since it sets
 * the ramp length and the coefficients. process refreshes the thresholds when the knob value
 * changes and hands the samples to run, which carries detector, gain and hold state from one
 * buffer to the next. The first sync or process after prepare or reset sets the mix without a
 * fade.
 */
#include "DSP/NoiseGate.h"
#include "DSP/BiquadDesign.h"
#include "DSP/ParameterSnapshot.h"
#include "DSP/SmoothingCompat.h"

#include <cmath>

namespace
{
float powerFromDecibels (float db) noexcept
{
    // An exact 0 as the closing threshold keeps the gate open, because a finite power is at least
    // 0. Above the floor, -40 dB gives an amplitude of 0.01 and a power of 0.0001.
    if (db <= -100.0f)
        return 0.0f;
    const float a = std::pow (10.0f, db / 20.0f);
    return a * a;
}
} // namespace

NoiseGate::Settings NoiseGate::Settings::from (const ParameterSnapshot& s) noexcept
{
    return { s.gateThreshold };
}

void NoiseGate::prepare (double sampleRate, int mixSteps) noexcept
{
    mix.reset (mixSteps);
    mix.setCurrentAndTargetValue (0.0f);
    setCoefficients (sampleRate);
    clearState();
    openThreshold = closeThreshold = 0.0f;
    mixInitialised = false;
}

void NoiseGate::reset() noexcept
{
    clearState();
    mixInitialised = false;
}

void NoiseGate::clearState() noexcept
{
    open = true;
    gain = target = 1.0f;
    power = 0.0f;
    holdCounter = 0;
    // As long as no incoming threshold equals 1000, the next updateThresholds computes both levels
    // again.
    lastThresholdDb = 1000.0f;
}

void NoiseGate::sync (const Settings& settings, double sampleRate) noexcept
{
    setCoefficients (sampleRate);
    initialiseMix (settings.active());
}

void NoiseGate::setCoefficients (double sampleRate) noexcept
{
    const auto coeff = [sampleRate] (double seconds) { return orv::design::decayPerSampleDouble (seconds, sampleRate); };
    holdLength = juce::roundToInt (0.02 * sampleRate);
    detectorCoeff = coeff (0.01);
    attackCoeff = coeff (0.0001);
    releaseCrunch = coeff (0.025);
    releaseClean = coeff (0.05);
}

void NoiseGate::initialiseMix (bool active) noexcept
{
    if (mixInitialised)
        return;
    mix.setCurrentAndTargetValue (active ? 1.0f : 0.0f);
    mixInitialised = true;
}

// The knob opens the gate at -100 dB minus its value: -60 opens at -40 dB, and it closes
// 6 dB lower.
void NoiseGate::updateThresholds (float thresholdDb, bool active) noexcept
{
    if (thresholdDb == lastThresholdDb)
        return;
    lastThresholdDb = thresholdDb;
    openThreshold = closeThreshold = 0.0f;
    if (active)
    {
        const float openDb = juce::jlimit (-100.0f, 0.0f, -100.0f - thresholdDb);
        openThreshold = powerFromDecibels (openDb);
        closeThreshold = powerFromDecibels (openDb - 6.0f);
    }
}

void NoiseGate::process (float* x, int n, const Settings& settings, bool crunch) noexcept
{
    const bool active = settings.active();
    initialiseMix (active);
    orv::setSmoothedTarget (mix, active ? 1.0f : 0.0f);

    // Skips the work once the gate is off and its fade has ended; until then run must continue so
    // that the mix can reach 0.
    if (! mix.isSmoothing() && mix.getCurrentValue() <= 0.0001f && ! active)
        return;

    releaseCoeff = crunch ? releaseCrunch : releaseClean;
    updateThresholds (settings.thresholdDb, active);
    run (x, n, active);
}

void NoiseGate::run (float* x, int n, bool active) noexcept
{
    const float cDet = detectorCoeff, cAtt = attackCoeff, cRel = releaseCoeff;
    float p = power, g = gain, t = target;
    int hold = holdCounter;
    bool isOpen = open;

    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        p = in * in * (1.0f - cDet) + cDet * p;

        if (! active)
        {
            t = 1.0f;
            isOpen = true;
            hold = 0;
            g = (g - 1.0f) * cAtt + 1.0f;
        }
        else
        {
            if (isOpen)
            {
                // Power at or above the closing level reloads the hold, so after such a sample a
                // close takes holdLength + 1 quieter ones in a row, 961 at 48 kHz.
                if (p >= closeThreshold)
                    hold = holdLength;
                else if (hold > 0)
                    --hold;
                else
                {
                    isOpen = false;
                    t = 0.0f;
                }
            }
            else if (p > openThreshold)
            {
                isOpen = true;
                t = 1.0f;
                hold = holdLength;
            }
            // c is the share of the remaining distance that is kept: from gain 1 toward 0, a c of
            // 0.9 gives 0.9, then 0.81.
            const float c = t > g ? cAtt : cRel;
            g = (g - t) * c + t;
        }

        x[i] = in + (in * g - in) * mix.getNextValue();
    }

    power = p;
    gain = g;
    target = t;
    holdCounter = hold;
    open = isOpen;
}
