// An independent model of one channel chain, written from the chain's formulas in double
// precision, so that a test can hold the real chain against it sample by sample. It covers
// the input stage, gate, the three pedals, both amp channels, power amp, sag, presence and
// depth, the amp output, the cab bypass, the short room and the voicing filters, with every
// setting at rest except the ramps that a test moves (valve, sag, Padé drive, room mix).
// The cab slots are not modelled: the model needs "cabBypass" on.
#pragma once

#include "Processor/ParameterSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace chainmodel
{
// A second-order section in transposed direct form II.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double operator() (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    // A new design that keeps the state.
    void take (const Biquad& d)
    {
        b0 = d.b0, b1 = d.b1, b2 = d.b2, a1 = d.a1, a2 = d.a2;
    }
};

// The bilinear (cookbook) designs; gains in dB.
Biquad highPass (double rate, double hz, double q);
Biquad lowPass (double rate, double hz, double q);
Biquad peak (double rate, double hz, double q, double db);
Biquad lowShelf (double rate, double hz, double q, double db);
Biquad highShelf (double rate, double hz, double q, double db);

// A linear ramp of `length` steps; each sample takes the next value.
struct Ramp
{
    int length = 0, left = 0;
    double value = 0.0, target = 0.0, step = 0.0;

    void snap (double v) { value = target = v, left = 0; }
    void setTarget (double t);
    double next();
    bool moving() const { return left > 0; }
};

// A peak envelope follower with attack and release times in milliseconds.
struct Follower
{
    double attack = 0.0, release = 0.0, y = 0.0;
    void setTimes (double rate, double attackMs, double releaseMs);
    double operator() (double x);
};

class Chain
{
public:
    // The chain as it plays once a first block and its ramps are over, from silence.
    Chain (double rate, const ParameterSnapshot& s);

    // A setting change at a block boundary (after the chain's syncToSnapshot): the valve,
    // sag, Master and room mix move as the chain moves them; other knobs are taken as set.
    void change (const ParameterSnapshot& s);

    double process (double x);
    std::vector<double> run (const std::vector<float>& x);

private:
    double inputStage (double x);
    double gate (double x);
    double snapper (double x);
    double elegante (double x);
    double morso (double x);
    double clean (double x);
    double crunch (double x);
    double clipperAndTone (double x);
    double powerAmp (double x);
    double sag (double x);
    double presenceDepth (double x);
    double room (double x);
    void designKnobFilters();
    void setRoomParameters();

    double rate;
    ParameterSnapshot s;
    bool crunchActive;

    // Input and gate.
    Biquad hpf40, hpf180;
    double gatePower = 0.0, gateGain = 1.0, gateTarget = 1.0;
    int gateHold = 0, gateHoldLength = 0;
    bool gateOpen = true;
    double cDet = 0.0, cAtt = 0.0, cRel = 0.0, openThreshold = 0.0, closeThreshold = 0.0;

    // Pedals.
    Follower snapDetector;
    Biquad eleLowCut, eleMid, eleHighCut, eleTone, eleBite;
    Biquad morsoHp15, morsoPeak45, morsoShelf90, morsoPeak1500, morsoPeak5000, morsoPeak5000Wide;
    double morsoSlew = 0.0;

    // Amp channels.
    Biquad shelf2200, shelf3000, cleanBass, cleanMid, cleanTreble, cleanPostShelf, cleanPostPeak;
    Biquad tight320, crunchBass, crunchMid, crunchTreble, preampInput, preampPeak, preampHigh, preampLow, preampOut;
    Follower preampFollower;
    double crunchSmooth = 0.0;
    Ramp padeDrive;

    // Power amp, sag, peaks, presence and depth.
    Biquad paShelf120, paPeak850, paShelf4200, peak2400, peak5500, midPeak, treblePeak, depthPeak, presencePeak,
        upperPresencePeak;
    Ramp valve, sagDepth, sagOn;
    double sagDepthValue = 5.25;
    Follower sagFollower;

    // Room and voicing.
    juce::Reverb reverb;
    Ramp roomMix;
    Biquad voicing[8];
};

// Energy of (a - b) over the energy of b, in dB.
double nullDb (const std::vector<float>& a, const std::vector<double>& b, size_t from = 0);
} // namespace chainmodel
