/*
 * Passes a signal one sample at a time through a chain of filters, envelope followers, clippers
 * and ramps, and measures how far another signal lies from the result. The constructor designs the
 * filters and settles the ramps, then process sends each sample through the stages in a fixed
 * order. The stages keep their state in the Chain, so samples must arrive in order, and a start
 * from silence needs a new Chain. Between samples, change swaps the settings and gives the ramps
 * new targets, while the tone filters, gate thresholds and channel stay as constructed.
 */
#include "ChainModel.h"

#include <cmath>

namespace chainmodel
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// At -100 dB and below the gain is exactly 0 rather than 1e-5, so such a level mutes; -20 dB gives
// 0.1.
double db2lin (double db) { return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0); }
// With this argument order a NaN comes out as lo.
double clamp (double v, double lo, double hi) { return std::min (hi, std::max (lo, v)); }

// Dividing by a0 lets Biquad do without that coefficient. The result has cleared state, so
// assigning it to a running filter restarts that filter; Biquad::take keeps the state.
Biquad normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    Biquad f;
    f.b0 = b0 / a0, f.b1 = b1 / a0, f.b2 = b2 / a0, f.a1 = a1 / a0, f.a2 = a2 / a0;
    return f;
}

// P(u) = u (u^2 + 27) / (9 u^2 + 27 + 1e-6) and the biased clipper built on it.
double padeCore (double u) { return u * (u * u + 27.0) / (9.0 * u * u + 27.0 + 1.0e-6); }
// Subtracting the curve's value at x = 0 removes the offset that the 0.085 bias brings, so silence
// stays silence while the two half-waves clip differently.
double pade (double x, double k) { return (padeCore (1.22 * k * (x + 0.085)) - padeCore (1.22 * k * 0.085)) * 0.955; }

constexpr double mixSeconds = 0.023, switchSeconds = 0.025;
} // namespace

// The b terms sum to 0, which blocks DC, and the gain at half the sample rate is 1. In all five
// designs hz must stay below rate / 2, where sin(w) is positive.
Biquad highPass (double rate, double hz, double q)
{
    const double w = 2.0 * pi * hz / rate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    return normalised ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

Biquad lowPass (double rate, double hz, double q)
{
    const double w = 2.0 * pi * hz / rate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    return normalised ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// A is the square root of the linear gain, because the centre gain works out as A * A: 6 dB gives
// A = 1.41 and a gain of 2. At 0 dB both halves are equal and the filter passes its input.
Biquad peak (double rate, double hz, double q, double db)
{
    const double A = std::pow (10.0, db / 40.0), w = 2.0 * pi * hz / rate, alpha = std::sin (w) / (2.0 * q);
    const double c = std::cos (w);
    return normalised (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

// The gain is A * A at DC and 1 at half the sample rate; highShelf is the mirror image.
Biquad lowShelf (double rate, double hz, double q, double db)
{
    const double A = std::pow (10.0, db / 40.0), w = 2.0 * pi * hz / rate, c = std::cos (w);
    const double k = 2.0 * std::sqrt (A) * std::sin (w) / (2.0 * q);
    return normalised (A * ((A + 1.0) - (A - 1.0) * c + k), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                       A * ((A + 1.0) - (A - 1.0) * c - k), (A + 1.0) + (A - 1.0) * c + k,
                       -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - k);
}

Biquad highShelf (double rate, double hz, double q, double db)
{
    const double A = std::pow (10.0, db / 40.0), w = 2.0 * pi * hz / rate, c = std::cos (w);
    const double k = 2.0 * std::sqrt (A) * std::sin (w) / (2.0 * q);
    return normalised (A * ((A + 1.0) + (A - 1.0) * c + k), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                       A * ((A + 1.0) + (A - 1.0) * c - k), (A + 1.0) - (A - 1.0) * c + k,
                       2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - k);
}

// Repeating the current target leaves a running ramp alone instead of restarting it. A new target
// starts from the present value, so a change in mid-ramp causes no jump.
void Ramp::setTarget (double t)
{
    if (t == target)
        return;
    target = t;
    // Without a length there is nothing to divide by, so the value jumps.
    if (length <= 0)
        return snap (t);
    left = length;
    step = (target - value) / length;
}

double Ramp::next()
{
    if (left <= 0)
        return target;
    --left;
    // The last step lands on the target itself, leaving no rounding residue: 0 to 1 in 4 steps
    // gives 0.25, 0.5, 0.75, 1.
    value = left > 0 ? value + step : target;
    return value;
}

void Follower::setTimes (double rate, double attackMs, double releaseMs)
{
    // A larger coefficient means slower movement, and 0 follows the input at once. The 2 pi makes
    // it faster than a plain time constant: 1 ms at 48 kHz gives exp(-0.131) = 0.877.
    auto coefficient = [rate] (double ms) { return ms < 0.001 ? 0.0 : std::exp (-2.0 * pi * 1000.0 / (rate * ms)); };
    attack = coefficient (attackMs);
    release = coefficient (releaseMs);
}

double Follower::operator() (double x)
{
    const double env = std::abs (x);
    y = env + (env > y ? attack : release) * (y - env);
    return y;
}

// ---- set-up --------------------------------------------------------------------------------------

Chain::Chain (double sampleRate, const ParameterSnapshot& settings)
    : rate (sampleRate), s (settings), crunchActive (settings.channel2Selected)
{
    jassert (s.cabBypass);
    hpf40 = highPass (rate, 40, 0.707);
    hpf180 = highPass (rate, 180, 0.707);

    gateHoldLength = (int) std::lround (0.02 * rate);
    // These are plain time constants, without the 2 pi of Follower: 10 ms for the detector, 0.1 ms
    // for opening, and 25 or 50 ms for closing by channel.
    cDet = std::exp (-1.0 / (0.01 * rate));
    cAtt = std::exp (-1.0 / (0.0001 * rate));
    cRel = std::exp (-1.0 / ((crunchActive ? 0.025 : 0.05) * rate));
    if (s.gateThreshold < -0.05f)
    {
        // The setting runs backwards: -40 opens at -60 dB and closes at -66 dB. The gains are
        // squared because gate compares them with a power. From -6 upwards closeDb reaches -100,
        // so closeThreshold is 0 and an open gate stays open.
        const double openDb = clamp (-100.0 - s.gateThreshold, -100.0, 0.0), closeDb = openDb - 6.0;
        openThreshold = db2lin (openDb) * db2lin (openDb);
        closeThreshold = db2lin (closeDb) * db2lin (closeDb);
    }

    // The two halves meet at 0.5 with 3 ms attack and 180 ms release; the ends are 1 and 30 ms at
    // 0, and 40 and 500 ms at 1.
    const double snap = clamp (s.snapPedalSnap, 0.0, 100.0) / 100.0;
    if (snap > 0.5)
        snapDetector.setTimes (rate, 3.0 + 74.0 * (snap - 0.5), 180.0 + 640.0 * (snap - 0.5));
    else
        snapDetector.setTimes (rate, 1.0 + 4.0 * snap, 30.0 + 300.0 * snap);

    eleLowCut = highPass (rate, 250, 0.7);
    eleMid = peak (rate, 1200, 0.8, 1.5);
    eleHighCut = lowPass (rate, 4000, 0.7);
    eleTone = lowPass (rate, 400.0 + 360.0 * s.elegantePedalTone, 0.7 + 0.05 * s.elegantePedalTone);
    eleBite = peak (rate, 2300, 0.7, 1.2 * s.elegantePedalBite);

    const double drive = clamp (s.morsoPedalDrive, 0.0, 10.0) / 10.0;
    morsoHp15 = highPass (rate, 15, 1.0);
    morsoPeak45 = peak (rate, 45, 0.1, 5.0);
    morsoShelf90 = lowShelf (rate, 90, 0.3, 6.0 * drive);
    morsoPeak1500 = peak (rate, 1500, 0.707, 2.0);
    morsoPeak5000 = peak (rate, 5000, 0.707, 3.0 * drive + 2.0);
    morsoPeak5000Wide = peak (rate, 5000, 0.3, 3.0 * drive);

    shelf2200 = highShelf (rate, 2200, 0.707, 12);
    shelf3000 = highShelf (rate, 3000, 0.5, 8);
    cleanPostShelf = lowShelf (rate, 150, 0.7, 1.5);
    cleanPostPeak = peak (rate, 1500, 0.5, 2);
    tight320 = peak (rate, 320, 2.0, -2);
    // The 0.45 * rate limit here and below keeps the corner under half the sample rate when the
    // rate is low.
    preampInput = lowPass (rate, std::min (0.45 * rate, 10000.0), 0.707);
    preampPeak = peak (rate, 1200, 1.2, 5);
    preampHigh = highPass (rate, s.preampHighPassFreq, 0.7);
    preampLow = lowPass (rate, clamp (s.preampLowPassFreq, 10.0, std::min (18000.0, 0.45 * rate)), 0.7);
    preampOut = highPass (rate, 35, 1.0);
    preampFollower.setTimes (rate, 1.0, 80.0);

    paShelf120 = lowShelf (rate, 120, 0.7, 2);
    paPeak850 = peak (rate, 850, 0.9, 3);
    paShelf4200 = highShelf (rate, 4200, 0.7, -1.25);
    peak2400 = peak (rate, 2400, 3.0, -4);
    peak5500 = peak (rate, 5500, 3.1, -4);
    sagFollower.setTimes (rate, 10.0, 200.0);
    designKnobFilters();

    const double voicingDb4 = crunchActive ? 4.0 : 3.0;
    voicing[0] = peak (rate, 105, 2.0, 6);
    voicing[1] = peak (rate, 625, 1.1, 1);
    voicing[2] = peak (rate, 1500, 0.707, 2.5);
    voicing[3] = peak (rate, 2150, 0.5, voicingDb4);
    voicing[4] = peak (rate, 4440, 4.0, -2);
    voicing[5] = highShelf (rate, 9000, 0.7, 10);
    voicing[6] = highPass (rate, 25, 0.707);
    voicing[7] = lowPass (rate, std::min (0.49 * rate, 17000.0), 0.707);

    // A ramp left at length 0 would jump in setTarget, so the lengths must be set before change is
    // called. Switch ramps take 1200 steps at 48 kHz.
    for (auto* r : { &padeDrive, &roomMix })
        r->length = (int) std::floor (mixSeconds * rate);
    for (auto* r : { &valve, &sagDepth, &sagOn })
        r->length = (int) std::floor (switchSeconds * rate);
    // The drive stays at 1 up to Master 5 and then climbs to 3.6 at 10; Master 7.5 gives 2.3.
    padeDrive.snap (s.ampMaster <= 5.0f ? 1.0 : 1.0 + 2.6 * (s.ampMaster - 5.0) / 5.0);
    valve.snap (s.powerAmp6L6 ? 1.0 : 0.0);
    if (s.sagAmount > 0.01f)
        sagDepthValue = clamp (s.sagAmount, 0.0, 10.0);
    sagDepth.snap (sagDepthValue);
    sagOn.snap (s.sagAmount > 0.01f ? 1.0 : 0.0);
    roomMix.snap (clamp (s.shortRoomMix, 0.0, 1.0));
    reverb.setSampleRate (rate);
    // Must follow the roomMix snap, since the room size is computed from its value.
    setRoomParameters();
}

void Chain::designKnobFilters()
{
    const double B = s.ampBass, M = s.ampMid, T = s.ampTreble, P = s.ampPresence, D = s.ampDepth;
    cleanBass = lowShelf (rate, 150, 0.7, 2.4 * B - 16.0);
    cleanMid = peak (rate, 600, 0.5, 3.2 * M - 22.0);
    cleanTreble = highShelf (rate, 2500, 0.7, 2.0 * T - 12.0);
    crunchBass = peak (rate, 150, 0.7, 2.0 * B - 10.0);
    // Boost is twice as steep as cut, and both meet at 0 dB: 8 gives +9 dB, 3 gives -3 dB.
    crunchMid = peak (rate, 750, 0.35, M > 5.0 ? 3.0 * (M - 5.0) : 1.5 * M - 7.5);
    crunchTreble = peak (rate, 3500, 0.6, clamp (3.0 * (T - 5.0), -12.0, 12.0));
    // The centre moves from 400 to 700 Hz at M = 5, where both gains are 0 dB, so the switch
    // itself is inaudible.
    midPeak = M >= 5.0 ? peak (rate, 700, 0.6, 4.0 * (M - 5.0) / 5.0) : peak (rate, 400, 0.6, 4.8 * M / 5.0 - 4.8);
    treblePeak = peak (rate, 3200, 0.4, T > 5.0 ? 2.88 * (T - 5.0) / 5.0 : 2.0 * T / 5.0 - 2.0);
    depthPeak = peak (rate, 90, 0.5, 2.4 * D);
    presencePeak = peak (rate, 5000, 0.5, 1.8 * P);
    upperPresencePeak = peak (rate, 1630, 0.5, P > 5.0 ? P - 5.0 : 0.0);
}

void Chain::setRoomParameters()
{
    juce::Reverb::Parameters p;
    // Grows from 0.08 at no mix to 0.5 at full mix; a mix of 0.5 gives about 0.22.
    p.roomSize = (float) (0.08 + 0.42 * std::pow (roomMix.value, 1.6));
    p.damping = 0.5f;
    p.wetLevel = 1.0f;
    // The reverb returns the wet part alone because room adds the dry signal itself.
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);
}

void Chain::change (const ParameterSnapshot& next)
{
    // Knobs that the stages read straight from s, such as the output levels, act from the next
    // sample without a ramp.
    s = next;
    valve.setTarget (s.powerAmp6L6 ? 1.0 : 0.0);
    // With sag switched off the last depth is kept, so sagOn fades the effect out at an unchanged
    // depth: going from 8 to 0 leaves the depth at 8.
    if (s.sagAmount > 0.01f)
        sagDepthValue = clamp (s.sagAmount, 0.0, 10.0);
    sagDepth.setTarget (sagDepthValue);
    sagOn.setTarget (s.sagAmount > 0.01f ? 1.0 : 0.0);
    padeDrive.setTarget (s.ampMaster <= 5.0f ? 1.0 : 1.0 + 2.6 * (s.ampMaster - 5.0) / 5.0);
    // The room takes its target, but its size follows the mix it had at this change.
    roomMix.setTarget (clamp (s.shortRoomMix, 0.0, 1.0));
    setRoomParameters();
}

// ---- one sample ----------------------------------------------------------------------------------

double Chain::process (double x)
{
    // The gate sees the signal before any pedal gain. A pedal that is off is not run, so its
    // filters hold their state until it is on again.
    x = gate (inputStage (x));
    if (s.snapPedalOn)
        x = snapper (x);
    if (s.elegantePedalOn)
        x = elegante (x);
    if (s.morsoPedalOn)
        x = morso (x);
    // Nothing after this point advances while bypassed, so a ramp started by change waits here
    // too.
    if (s.tabBypassAmp)
        return x;

    x = clipperAndTone ((crunchActive ? crunch (x) : clean (x)) * 1.6);
    x = sag (powerAmp (x));
    // Nested calls run from the inside out, so peak2400 comes first and treblePeak last.
    if (crunchActive)
        x = treblePeak (midPeak (peak5500 (peak2400 (x))));
    x = presenceDepth (x);
    // The second factor is a fixed -13 dB, and the one below it -11 dB.
    x *= db2lin (crunchActive ? s.ampCh2Output - 1.0 : s.ampCh1Output + 1.5) * std::pow (10.0, -0.65);
    x *= std::pow (10.0, -0.55); // the cabs bypassed
    x = room (x);
    // The reference matters: a copy would lose the filter state after each sample.
    for (auto& v : voicing)
        x = v (x);
    return x;
}

std::vector<double> Chain::run (const std::vector<float>& x)
{
    std::vector<double> y;
    y.reserve (x.size());
    for (float v : x)
        y.push_back (process (v));
    return y;
}

double Chain::inputStage (double x)
{
    x *= db2lin (s.inputGain - (crunchActive ? 3.0 : 0.0));
    // Both filters run on each sample, so flipping ampHighPass picks one whose state is up to
    // date.
    const double a = hpf40 (x), b = hpf180 (x);
    return s.ampHighPass ? b : a;
}

double Chain::gate (double x)
{
    const bool active = s.gateThreshold < -0.05f;
    if (! active)
        return x;
    gatePower = x * x * (1.0 - cDet) + cDet * gatePower;
    // Hysteresis with a hold: power at or above the close threshold reloads the hold, and below it
    // the hold counts down before the gate shuts. The initial hold is 0, so a silent first sample
    // starts closing at once.
    if (gateOpen)
    {
        if (gatePower >= closeThreshold)
            gateHold = gateHoldLength;
        else if (gateHold > 0)
            --gateHold;
        else
            gateOpen = false, gateTarget = 0.0;
    }
    else if (gatePower > openThreshold)
    {
        gateOpen = true, gateTarget = 1.0;
        gateHold = gateHoldLength;
    }
    const double c = gateTarget > gateGain ? cAtt : cRel;
    gateGain = (gateGain - gateTarget) * c + gateTarget;
    return x * gateGain;
}

double Chain::snapper (double x)
{
    const double sens = s.snapPedalSensitivity, snap = clamp (s.snapPedalSnap, 0.0, 100.0);
    double thrDb = -10.0 - 3.0 * sens;
    if (snap > 50.0)
        thrDb -= 6.0 * (snap - 50.0) / 50.0;
    // The tiny offset keeps the logarithm's argument above 0 in silence.
    const double e = snapDetector (x) + 1.0e-9;
    const double level = e > 0.0 ? std::max (20.0 * std::log10 (e), -100.0) : -100.0;
    // The factor is 1 - 1/6, a ratio of 6:1: 12 dB over the threshold is cut by 10 dB.
    const double over = level - thrDb, reduction = over > 0.0 ? 0.8333333 * over : 0.0;
    x *= db2lin (-reduction);
    x *= db2lin (0.9 * sens + 3.0) * db2lin (s.snapPedalOutput - 2.0);
    return std::tanh (1.8 * x);
}

double Chain::elegante (double x)
{
    x = eleMid (eleLowCut (x) * db2lin (2.5 * s.elegantePedalDrive + 5.0));
    x = eleBite (eleTone (eleHighCut (std::tanh (2.0 * x))));
    return x * db2lin (s.elegantePedalLevel) * db2lin (-10.0);
}

double Chain::morso (double x)
{
    const double d = std::isfinite (s.morsoPedalDrive) ? clamp (s.morsoPedalDrive, 0.0, 10.0) : 0.0;
    // u reaches 1 at a drive of 4.5. Up to there mix rises from 0 to 1, with its two slopes
    // meeting at 0.25; beyond it only gainExtra grows, to 2.1 at a drive of 9.
    const double u = clamp (d / 10.0, 0.0, 1.0) / 0.45, k = std::max (u - 1.0, 0.0);
    const double gainExtra = 1.0 + 1.1 * k * std::sqrt (k), v = clamp (u, 0.0, 1.0);
    const double mix = v < 0.5 ? 0.5 * v : 0.25 + 1.5 * (v - 0.5);
    double y;
    if (! s.morsoPedalType)
    {
        const double z = clamp (morsoPeak45 (morsoHp15 (x)), -1.0, 1.0) * (12.0 * mix + 1.0) * gainExtra;
        y = std::tanh (z + 0.2 * z * z - 0.6 * z * z * z + 0.4 * std::pow (z, 5.0)) * db2lin (-5.0);
    }
    else
    {
        const double slew = 0.5 / (20.0 * mix * gainExtra + 1.0);
        const double c = morsoPeak5000 (morsoPeak1500 (morsoShelf90 (x)));
        // The output may move by at most slew per sample, and that step shrinks as drive rises:
        // 0.5 at drive 0, about 0.024 at 4.5.
        morsoSlew = clamp (c, morsoSlew - slew, morsoSlew + slew);
        double q = morsoSlew * (7.0 * mix + 1.0) * gainExtra;
        if (morsoSlew <= 0.0)
            q *= 0.7;
        // At drive 0 mix is 0, so this is just c, without slew limiting or clipping.
        const double w = std::tanh (q) / (0.4 * mix * gainExtra + 1.0) * mix + (1.0 - mix) * c;
        y = morsoPeak5000Wide (w) * db2lin (0.5);
    }
    return y * db2lin (s.morsoPedalLevel);
}

double Chain::clean (double x)
{
    const double vol1 = s.ampVol1;
    x = x + (shelf2200 (x) - x) * clamp (vol1 / 10.0, 0.0, 1.0);
    // Computed even when ampBright is off, to keep the filter's state current; tight320 in crunch
    // is treated the same way.
    const double bright = shelf3000 (x);
    if (s.ampBright)
        x = bright;
    x = pade (x * db2lin (1.8 * vol1 - 6.0), 0.8);
    x = cleanMid (cleanBass (x));
    x = pade (x * db2lin (3.5 * s.ampVol2), 1.2);
    return x * db2lin (1.0);
}

double Chain::crunch (double x)
{
    const double g = s.ampVol1, b = s.ampVol2;
    const double tight = tight320 (x);
    if (s.ampDjent)
        x = tight;
    x = preampInput (x);

    const double k = 1.0 + 0.042 * g;
    const double x1 = x + (shelf2200 (x) - x) * clamp (g / 10.0, 0.0, 1.0);
    // Kept within 0 to 1 because the fractional power below needs a non-negative base. mixA then
    // runs from 0.6 to 0.85.
    const double e = clamp (preampFollower (x), 0.0, 1.0);
    const double mixA = 0.6 + 0.25 * std::pow (e, 0.55);
    const double bias = clamp (0.08 * e + 0.01, 0.0, 0.12);
    const double u = 0.6 * (bias + 0.045), c0 = 0.6 * (0.5 * bias - 0.02);
    crunchSmooth = 0.25 * std::tanh ((0.0588 * b + 1.0) * x) + 0.75 * crunchSmooth;
    // The offsets cancel in two steps: silence gives v = c0, and the next line subtracts tanh(2 *
    // c0), so the moving bias adds no DC of its own.
    const double v = (std::tanh (1.5 * (k * x1 + u)) - std::tanh (1.5 * u)) * (1.0 + 0.021 * g) + c0;
    x = (std::tanh (2.0 * v) - std::tanh (2.0 * c0)) * mixA + (1.0 - mixA) * crunchSmooth;

    x = preampLow (preampHigh (preampPeak (x))) * (1.0 + 1.47 * g);
    // std::pow of a negative number with exponent 1.08 is NaN, so the power is taken of the
    // magnitude and the sign put back.
    const double y = std::copysign (std::pow (std::abs (x), 1.08), x);
    x = preampOut (y * (y * y + 27.0) / (9.0 * y * y + 27.0 + 1.0e-6));
    return std::tanh (1.5 * x * db2lin (2.45 * b));
}

double Chain::clipperAndTone (double x)
{
    // Advances the ramp, so this must run once per sample.
    x = pade (x, padeDrive.next());
    if (crunchActive)
        return crunchTreble (crunchMid (crunchBass (x)));
    return cleanTreble (cleanPostPeak (cleanPostShelf (x)));
}

double Chain::powerAmp (double x)
{
    const double k = crunchActive ? 5.0 : 3.0;
    const double d1 = k * s.ampMaster / 10.0 + 1.0, d2 = 0.75 * k * s.ampMaster / 10.0 + 1.0;
    // The subtracted constants are the curves' values at x = 0, tanh(-0.2) and tanh(0.045), so
    // silence gives 0.
    const double first = crunchActive ? std::tanh (2.0 * (d1 * x - 0.1)) - std::tanh (-0.2)
                                      : std::tanh (0.9 * (d1 * x + 0.05)) - std::tanh (0.045);
    const double u = 1.198 * d2 * x / 1.6, r = u / (0.925 * u * u + 1.0);
    const double second = paShelf4200 (paPeak850 (paShelf120 (1.6 * (r + 0.55 * (std::tanh (u) - r)))));
    // Both versions are computed even when one is unheard, so the filters of the second are
    // settled when valve starts to move; 0 selects first and 1 second.
    return first + (second - first) * valve.next();
}

double Chain::sag (double x)
{
    const double e = sagFollower (x);
    const double depth = sagDepth.next(), on = sagOn.next();
    // Depth 5 is neutral, more depth lowers loud passages and less raises them: depth 10 with e =
    // 0.3 gives 0.4. The floor of 0.1 stops the gain from reaching 0 or turning negative.
    const double g = std::max (1.0 - 4.0 * (depth / 10.0 - 0.5) * e, 0.1);
    return x + (g * x - x) * on;
}

double Chain::presenceDepth (double x)
{
    return upperPresencePeak (presencePeak (depthPeak (x)));
}

double Chain::room (double x)
{
    // Both tests are needed: during a fade to 0 the target is already 0, but the reverb must play
    // until the ramp ends.
    if (! roomMix.moving() && roomMix.target <= 1.0e-6)
        return x;
    // The reverb works in place on floats, so the dry x stays in double and only the wet part is
    // rounded.
    float wet = (float) x;
    reverb.processMono (&wet, 1);
    return x + roomMix.next() * wet;
}

double nullDb (const std::vector<float>& a, const std::vector<double>& b, size_t from)
{
    double error = 0.0, signal = 0.0;
    // Compares just the length both share, so a missing tail goes unnoticed.
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
    {
        error += (a[i] - b[i]) * (a[i] - b[i]);
        signal += b[i] * b[i];
    }
    // The tiny terms avoid log of 0 and 0 / 0: two silent signals give 0 dB, and an exact match of
    // a real signal a hugely negative figure. An error of 1% in amplitude reads -40 dB.
    return 10.0 * std::log10 ((error + 1.0e-300) / (signal + 1.0e-300));
}
} // namespace chainmodel
