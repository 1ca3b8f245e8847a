// Life cycle, block orchestration, channel switch and coefficient designs of the chain.
// The stages are units of their own (ChainInputStage, NoiseGate, ChainPedalUnits,
// ChainAmpChannels, ChainPowerAmp, CabStage); ChainAmp.cpp runs the amp section's lanes.
#include "DSP/AmpChannelChain.h"
#include "DSP/SmoothingCompat.h"

#include <algorithm>

namespace
{
// Ramp lengths, in seconds (each floor(rate x seconds) samples).
using chainTimes::mixSeconds;
using chainTimes::switchSeconds;
using chainTimes::fadeSeconds;

// Tone ramps move knob-driven coefficients; while one moves, the block is cut into pieces
// of this size so that the coefficients follow it closely.
constexpr int rampPieceSize = 64;

using Type = FilterType;
using F = AmpChannelChain::Filter;

// The designs that follow no knob. The preamp input low-pass and voicing 8 carry their own
// clamps; every other design is clamped to 0.45 x rate by makeFilterDesign.
bool fixedDesign (F f, double rate, bool crunch, FilterDesign& d)
{
    // Each entry reads type, frequency in Hz, Q and gain in dB; voicing 8 adds its own clamp as a
    // fifth value.
    switch (f)
    {
        case F::inputHpfOff:       d = { Type::highPass, 40, 0.707, 0 }; return true;
        case F::inputHpfOn:        d = { Type::highPass, 180, 0.707, 0 }; return true;
        case F::eleganteLowCut:    d = { Type::highPass, 250, 0.7, 0 }; return true;
        case F::eleganteMid:       d = { Type::peak, 1200, 0.8, 1.5 }; return true;
        case F::eleganteHighCut:   d = { Type::lowPass, 4000, 0.7, 0 }; return true;
        case F::morsoHighPass15:   d = { Type::highPass, 15, 1.0, 0 }; return true;
        case F::morsoPeak45:       d = { Type::peak, 45, 0.1, 5 }; return true;
        case F::morsoPeak1500:     d = { Type::peak, 1500, 0.707, 2 }; return true;
        case F::brightBlendShelf:  d = { Type::highShelf, 2200, 0.707, 12 }; return true;
        case F::brightSwitchShelf: d = { Type::highShelf, 3000, 0.5, 8 }; return true;
        case F::cleanPostShelf:    d = { Type::lowShelf, 150, 0.7, 1.5 }; return true;
        case F::cleanPostPeak:     d = { Type::peak, 1500, 0.5, 2 }; return true;
        case F::crunchTight:       d = { Type::peak, 320, 2.0, -2 }; return true;
        // The 10 kHz corner holds at the usual rates (0.45 x 44100 = 19845 is higher); a rate of
        // 20000 would give 9000. rebuildCoefficients computes the same corner, so the two must
        // change together.
        case F::crunchPreampInput: d = { Type::lowPass, juce::jmin (0.45 * rate, 10000.0), 0.707, 0 }; return true;
        case F::crunchPreampPeak:  d = { Type::peak, 1200, 1.2, 5 }; return true;
        case F::crunchPreampOutput: d = { Type::highPass, 35, 1.0, 0 }; return true;
        case F::powerAmpLowShelf:  d = { Type::lowShelf, 120, 0.7, 2 }; return true;
        case F::powerAmpPeak:      d = { Type::peak, 850, 0.9, 3 }; return true;
        case F::powerAmpHighShelf: d = { Type::highShelf, 4200, 0.7, -1.25 }; return true;
        case F::crunchPeak2400:    d = { Type::peak, 2400, 3.0, -4 }; return true;
        case F::crunchPeak5500:    d = { Type::peak, 5500, 3.1, -4 }; return true;
        case F::voicing1:          d = { Type::peak, 105, 2.0, 6 }; return true;
        case F::voicing2:          d = { Type::peak, 625, 1.1, 1 }; return true;
        case F::voicing3:          d = { Type::peak, 1500, 0.707, 2.5 }; return true;
        // This is the one design here that depends on the amp channel, which is why a channel
        // switch has to call designVoicing4.
        case F::voicing4:          d = { Type::peak, 2150, 0.5, crunch ? 4.0 : 3.0 }; return true;
        case F::voicing5:          d = { Type::peak, 4440, 4.0, -2 }; return true;
        case F::voicing6:          d = { Type::highShelf, 9000, 0.7, 10 }; return true;
        case F::voicing7:          d = { Type::highPass, 25, 0.707, 0 }; return true;
        // Below Nyquist at every rate: 17 kHz, or 0.49 x rate when that is lower.
        case F::voicing8:          d = { Type::lowPass, juce::jmin (0.49 * rate, 17000.0), 0.707, 0, 0.49 }; return true;
        // Knob-driven filters end here with d untouched; designFixedFilters takes the false as a
        // sign to install a pass-through or to leave the filter as it is.
        default: return false;
    }
}
} // namespace

AmpChannelChain::AmpChannelChain() = default;

// ---- life cycle ----------------------------------------------------------------------------

void AmpChannelChain::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    // The chain is mono whatever the caller's channel count. A block size of at least 1 keeps the
    // scratch buffers from being empty, which process takes for an unprepared chain.
    spec = newSpec;
    spec.numChannels = 1;
    spec.maximumBlockSize = juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    ctx.sampleRate = spec.sampleRate;
    // The rate is stored before this return, so process sees that it is not positive and gives
    // silence.
    if (ctx.sampleRate <= 0.0)
        return;

    // Filters: fixed designs for this rate; knob-driven ones start as second-order
    // pass-throughs until the next synchronisation designs them.
    designFixedFilters (true);

    prepareGain (commonGain, spec);
    snapper.prepare (spec);
    elegante.prepare (spec);

    cab.prepare (spec);

    const auto steps = [this] (double seconds) { return chainTimes::steps (ctx.sampleRate, seconds); };
    // These calls set the ramp lengths; the starting values follow below.
    for (auto* r : { &snapMix, &eleganteMix, &morsoMix, &ampOn, &padeDrive,
                     &toneRamps[0], &toneRamps[1], &toneRamps[2], &toneRamps[3], &toneRamps[4] })
        r->reset (steps (mixSeconds));
    input.prepare (spec, steps (switchSeconds));
    clean.prepare (spec, steps (mixSeconds), steps (switchSeconds));
    crunch.prepare (spec, steps (mixSeconds), steps (switchSeconds));
    powerAmp.prepare (spec, steps (switchSeconds));
    channelFade.reset (steps (fadeSeconds));

    // With the mixes at 0, a pedal that is already on in the first snapshot fades in. The tone
    // ramps hold 0 just until the first synchronisation puts them on the knob values.
    for (auto* r : { &snapMix, &eleganteMix, &morsoMix, &toneRamps[0], &toneRamps[1], &toneRamps[2], &toneRamps[3],
                     &toneRamps[4] })
        r->setCurrentAndTargetValue (0.0f);
    for (auto* r : { &channelFade, &ampOn, &padeDrive })
        r->setCurrentAndTargetValue (1.0f);

    for (auto* b : { &ctx.dryBuffer, &ctx.generalBuffer, &ctx.secondBuffer })
    {
        // One prepared block of scratch is enough because pieceLength never returns more than
        // maximumBlockSize.
        b->setSize (1, (int) spec.maximumBlockSize, false, true, false);
        b->clear();
    }

    gate.prepare (ctx.sampleRate, steps (mixSeconds));

    // Fixed gains start on their value.
    commonGain.gain.setGainLinear (1.6f);
    commonGain.gain.reset();

    morso.prepare (spec, steps (fadeSeconds));

    // The emptied caches make the next synchronisation design the knob-driven filters. rebuildAll
    // can be dropped because the fixed filters were designed for this rate above.
    invalidateCaches();
    rebuildAll = false;

    // With these flags down, the next snapshot is taken over at once instead of being ramped to,
    // so playback does not start with a bypass fade, a channel switch or a tone sweep.
    ampOnInitialised = channelInitialised = false;
    toneInitialised = false;
}

void AmpChannelChain::reset()
{
    // Unlike prepare, this allocates no buffers and sets no ramp lengths. toneInitialised also
    // keeps its value, so the tone ramps stay where they are.
    for (auto& f : ctx.filters)
        f.reset();
    powerAmp.reset();
    cab.reset();
    for (auto* b : { &ctx.dryBuffer, &ctx.generalBuffer, &ctx.secondBuffer })
        b->clear();

    commonGain.gain.reset();
    input.reset();
    clean.reset();
    crunch.reset();
    snapper.reset();
    elegante.reset();

    gate.reset();

    channelFade.setCurrentAndTargetValue (1.0f);
    ampOn.setCurrentAndTargetValue (1.0f);
    padeDrive.setCurrentAndTargetValue (1.0f);

    morso.reset();

    // Pedals that are on fade in again from the dry signal after a reset.
    for (auto* r : { &snapMix, &eleganteMix, &morsoMix })
        r->setCurrentAndTargetValue (0.0f);

    invalidateCaches();

    ampOnInitialised = channelInitialised = false;
}

// ---- synchronisation -------------------------------------------------------------------------

void AmpChannelChain::syncToSnapshot (const ParameterSnapshot& s, double newSampleRate) noexcept
{
    // A rate of zero or less is ignored and the old one stays. A new rate is just recorded here;
    // rebuildCoefficients, further down in the same call, does the designs.
    if (newSampleRate > 0.0 && newSampleRate != ctx.sampleRate)
    {
        ctx.sampleRate = newSampleRate;
        rebuildAll = true;
        invalidateCaches();
    }
    if (ctx.sampleRate <= 0.0)
        return;

    gate.sync (NoiseGate::Settings::from (s), ctx.sampleRate);
    // The first snapshot after prepare places the tone ramps directly on the knobs; later calls
    // leave them alone here.
    if (! toneInitialised)
    {
        const float values[] = { s.ampBass, s.ampMid, s.ampTreble, s.ampPresence, s.ampDepth };
        for (size_t i = 0; i < toneRamps.size(); ++i)
            toneRamps[i].setCurrentAndTargetValue (values[i]);
        toneInitialised = true;
    }
    // processAmp holds the same initialisation, for a block that arrives after prepare or reset
    // without a synchronisation in between.
    if (! ampOnInitialised)
    {
        ampOn.setCurrentAndTargetValue (s.tabBypassAmp ? 0.0f : 1.0f);
        ampOnInitialised = true;
    }
    // This has to follow the rate check above, since it relies on the new rate, rebuildAll and the
    // emptied caches.
    rebuildCoefficients (s);
    cab.sync (CabStage::Settings::from (s));
}

// ---- block orchestration -----------------------------------------------------------------------

// While a tone ramp moves, the block is cut into pieces of 64 samples so that the
// knob-driven coefficients follow it; scratch buffers hold one prepared block, so a longer
// block is always taken in prepared pieces.
int AmpChannelChain::pieceLength() const noexcept
{
    // One moving ramp is enough to shorten the pieces. With 512 samples prepared, a moving knob
    // gives pieces of 64; with 32 prepared, the pieces stay at 32.
    const bool toneMoving = std::any_of (toneRamps.begin(), toneRamps.end(), [] (const Ramp& r) { return r.isSmoothing(); });
    const int maxPiece = (int) spec.maximumBlockSize;
    return toneMoving ? juce::jmin (rampPieceSize, maxPiece) : maxPiece;
}

void AmpChannelChain::process (const juce::dsp::ProcessContextReplacing<float>& context,
                               const ParameterSnapshot& s) noexcept
{
    // Decaying filter states would otherwise reach denormal numbers, which many processors handle
    // far more slowly.
    juce::ScopedNoDenormals noDenormals;

    auto& block = context.getOutputBlock();
    if (block.getNumChannels() == 0)
        return;
    float* x = block.getChannelPointer (0);
    const int total = (int) block.getNumSamples();

    // An unprepared chain gives silence instead of passing its input through. The test also
    // protects the loop below, which would not advance with a piece length of 0.
    if (ctx.sampleRate <= 0.0 || ctx.dryBuffer.getNumSamples() == 0)
    {
        juce::FloatVectorOperations::clear (x, total);
        return;
    }

    // The length is taken once, so a tone ramp that stops midway changes the cutting from the next
    // block on. With 256 prepared and no ramp moving, 600 samples run as 256, 256 and 88.
    const int piece = pieceLength();
    for (int start = 0; start < total; start += piece)
        processPiece ({ { this, nullptr }, { x + start, nullptr }, 1 }, juce::jmin (piece, total - start), s);
}

void AmpChannelChain::processPair (AmpChannelChain& left, AmpChannelChain& right,
                                   const juce::dsp::ProcessContextReplacing<float>& leftContext,
                                   const juce::dsp::ProcessContextReplacing<float>& rightContext,
                                   const ParameterSnapshot& s) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    auto& l = leftContext.getOutputBlock();
    auto& r = rightContext.getOutputBlock();
    const auto ready = [] (const AmpChannelChain& c) { return c.ctx.sampleRate > 0.0 && c.ctx.dryBuffer.getNumSamples() > 0; };
    const int total = (int) l.getNumSamples();
    // An unprepared left chain can give 0 here; the ready test below sends that case to process
    // before the loop could use it.
    const int piece = left.pieceLength();
    // Chains that cannot move together (never so in the processor) go one after the other.
    if (l.getNumChannels() == 0 || r.getNumChannels() == 0 || (int) r.getNumSamples() != total || ! ready (left)
        || ! ready (right) || right.pieceLength() != piece)
    {
        left.process (leftContext, s);
        right.process (rightContext, s);
        return;
    }

    float* xl = l.getChannelPointer (0);
    float* xr = r.getChannelPointer (0);
    for (int start = 0; start < total; start += piece)
        processPiece ({ { &left, &right }, { xl + start, xr + start }, 2 }, juce::jmin (piece, total - start), s);
}

void AmpChannelChain::processPiece (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    // The channel switch is settled before the other stages, so the gate and the amp see the same
    // active channel throughout a piece.
    lanes.each ([&] (AmpChannelChain& c, float* x) {
        // A non-finite or runaway input sample would poison every filter state after it.
        sanitizeSamples (x, n, 1.0e6f);
        c.updateChannelSwitch (s);
    });

    processInputStage (lanes, n, s);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.gate.process (x, n, NoiseGate::Settings::from (s), c.ctx.activeCrunch); });
    processPedals (lanes, n, s);
    processAmp (lanes, n, s);
    // The fade comes after the amp, so the output is already silent when one channel replaces the
    // other.
    lanes.each ([n] (AmpChannelChain& c, float* x) { c.processChannelFade (x, n); });
}

void AmpChannelChain::processInputStage (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    const auto settings = ChainInputStage::Settings::from (s);
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.input.gain (x, n, settings); });
    // Both high-passes of every lane in one pass: the 40 Hz one on the signal, the 180 Hz one
    // on its copy.
    Biquad* sections[4];
    float* buffers[4];
    for (int k = 0; k < lanes.count; ++k)
    {
        auto& c = *lanes.chains[k];
        // Lane k fills places 2k and 2k + 1: for a pair the order is left 40 Hz, left 180 Hz,
        // right 40 Hz, right 180 Hz. Each section has a buffer of its own, as they run side by
        // side and not in series.
        sections[2 * k] = &c.ctx.filter (Filter::inputHpfOff);
        sections[2 * k + 1] = &c.ctx.filter (Filter::inputHpfOn);
        buffers[2 * k] = lanes.x[k];
        buffers[2 * k + 1] = c.ctx.secondBuffer.getWritePointer (0);
    }
    Biquad::processIndependent (sections, buffers, 2 * lanes.count, n);
    lanes.each ([n] (AmpChannelChain& c, float* x) { c.input.mix (x, n); });
}

void AmpChannelChain::processPedals (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    const auto snap = SnapperPedal::Settings::from (s);
    const auto eleg = ElegantePedal::Settings::from (s);
    const auto fuzz = MorsoPedal::Settings::from (s);
    // The pedals work in place, so this order is the signal path: SNAPPER feeds ELEGANTE, which
    // feeds MORSO. SNAPPER handles its lanes in turn, while the other two take all running lanes
    // in one call.
    runPedal (lanes, &AmpChannelChain::snapMix, &AmpChannelChain::snapper, s.snapPedalOn, n, [&] (const auto& pedals) {
        pedals.each ([&] (SnapperPedal& p, float* x) { p.process (x, n, snap); });
    });
    runPedal (lanes, &AmpChannelChain::eleganteMix, &AmpChannelChain::elegante, s.elegantePedalOn, n,
              [&] (const auto& pedals) { ElegantePedal::process (pedals, n, eleg); });
    runPedal (lanes, &AmpChannelChain::morsoMix, &AmpChannelChain::morso, s.morsoPedalOn, n,
              [&] (const auto& pedals) { MorsoPedal::process (pedals, n, fuzz); });
}

// The amp tab's bypass: the amp section runs while it is on or ramping, crossfaded with the
// dry signal while ramping.
void AmpChannelChain::processAmp (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    bool ramping[2] {}, runs[2] {};
    for (int k = 0; k < lanes.count; ++k)
    {
        auto& c = *lanes.chains[k];
        // Jumping to the value here avoids an audible bypass ramp on the first piece after prepare
        // or reset.
        if (! c.ampOnInitialised)
        {
            c.ampOn.setCurrentAndTargetValue (s.tabBypassAmp ? 0.0f : 1.0f);
            c.ampOnInitialised = true;
        }
        orv::setSmoothedTarget (c.ampOn, s.tabBypassAmp ? 0.0f : 1.0f);
        ramping[k] = c.ampOn.isSmoothing();
        // When the amp is switched off, the section keeps running until the ramp has reached 0;
        // after that it is skipped.
        runs[k] = ramping[k] || c.ampOn.getTargetValue() > 0.0f;
    }
    // Two lanes can share the section only if both run and both ramp alike. Otherwise each goes
    // through alone, and with a count of 1 this branch cannot be taken again. Below it, entry 0
    // speaks for every lane.
    if (lanes.count == 2 && (ramping[0] != ramping[1] || runs[0] != runs[1]))
    {
        processAmp (lanes.single (0), n, s);
        processAmp (lanes.single (1), n, s);
        return;
    }
    // A bypassed amp leaves the samples as the pedals gave them.
    if (! runs[0])
        return;

    // The section overwrites x, so the dry signal has to be saved before it runs. The section must
    // therefore leave dryBuffer alone while the bypass ramps.
    if (ramping[0])
        lanes.each ([n] (AmpChannelChain& c, float* x) { juce::FloatVectorOperations::copy (c.ctx.dryBuffer.getWritePointer (0), x, n); });
    processAmpSection (lanes, n, s);
    if (ramping[0])
        lanes.each ([n] (AmpChannelChain& c, float* x) {
            const float* dry = c.ctx.dryBuffer.getReadPointer (0);
            // With dry 0.2, amp 0.6 and a ramp value of 0.25 the result is 0.2 + 0.4 x 0.25 = 0.3.
            // If the ramp ends inside the piece, the remaining samples use its target.
            for (int i = 0; i < n; ++i)
                x[i] = dry[i] + (x[i] - dry[i]) * c.ampOn.getNextValue();
        });
}

// Runs once per piece as a small state machine: a new request starts a fade-out while the old
// channel keeps playing, the channels change places at silence, and a fade-in follows.
// activeCrunch is what sounds, pendingCrunch what was asked for.
void AmpChannelChain::updateChannelSwitch (const ParameterSnapshot& s) noexcept
{
    const bool requested = s.channel2Selected;
    if (! channelInitialised)
    {
        ctx.activeCrunch = pendingCrunch = requested;
        switchingChannel = false;
        channelFade.setCurrentAndTargetValue (1.0f);
        channelInitialised = true;
        // prepare designed voicing 4 for whatever channel was active then, which may not be the
        // one this snapshot asks for.
        designVoicing4();
        return;
    }

    if (! switchingChannel)
    {
        if (requested != ctx.activeCrunch)
        {
            pendingCrunch = requested;
            switchingChannel = true;
            orv::setSmoothedTarget (channelFade, 0.0f);
        }
        return;
    }

    // The request went back to the channel still playing, so the fade turns upwards and no
    // exchange takes place.
    if (requested == ctx.activeCrunch)
    {
        switchingChannel = false;
        orv::setSmoothedTarget (channelFade, 1.0f);
        return;
    }
    pendingCrunch = requested;

    // The old channel has faded out completely: the new one takes over and fades in.
    if (! channelFade.isSmoothing() && channelFade.getCurrentValue() <= 0.0001f)
    {
        ctx.activeCrunch = pendingCrunch;
        // The flag drops as the fade-in begins, so a further request can start the next fade-out
        // without waiting for full level.
        switchingChannel = false;
        orv::setSmoothedTarget (channelFade, 1.0f);
        // The gain of voicing 4 differs between the channels (4 dB for CRUNCH, 3 dB for CLEAN);
        // changing it at silence hides the step.
        designVoicing4();
    }
}

void AmpChannelChain::processChannelFade (float* x, int n) noexcept
{
    if (! channelFade.isSmoothing())
    {
        // The target is either 0 or 1, so 0.5 tells them apart. The clear keeps the output silent
        // between the end of the fade-out and the exchange, which waits for the start of a later
        // piece.
        if (channelFade.getTargetValue() <= 0.5f)
            juce::FloatVectorOperations::clear (x, n);
        else if (channelFade.getCurrentValue() < 0.9999f)
            juce::FloatVectorOperations::multiply (x, channelFade.getCurrentValue(), n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // The ramp advances for every sample, even where x stays untouched. Values from 0.9999 up
        // leave the sample exactly as it is, and those up to 0.00001 give a true zero.
        const float f = channelFade.getNextValue();
        if (f <= 0.00001f)
            x[i] = 0.0f;
        else if (f < 0.9999f)
            x[i] *= f;
    }
}

// Each lane's pedal runs inside its own on/off mix frame; the lanes where it runs go through
// it together.
template <typename Unit, typename PedalFn>
void AmpChannelChain::runPedal (const Lanes& lanes, Ramp AmpChannelChain::*mixOf, Unit AmpChannelChain::*unitOf,
                                bool on, int n, PedalFn&& pedal) noexcept
{
    // Running lanes are packed from place 0, so if only the right chain's pedal runs, it sits in
    // place 0. That is why mixing is indexed by running.count and not by k.
    UnitLanes<Unit> running {};
    AmpChannelChain* mixing[2] {};
    for (int k = 0; k < lanes.count; ++k)
    {
        auto& c = *lanes.chains[k];
        auto& mix = c.*mixOf;
        orv::setSmoothedTarget (mix, on ? 1.0f : 0.0f);
        const bool ramping = mix.isSmoothing();
        // A pedal that is off and has finished fading is not run at all, so its state stands still
        // until it is switched on again.
        if (! ramping && mix.getCurrentValue() <= 0.0001f && mix.getTargetValue() <= 0.0001f)
            continue;

        // The dry copy is needed only while the mix is below full. Otherwise mixing stays null and
        // the pedal's output is used as it is. The pedal must not write to generalBuffer, which
        // holds the dry signal until the loop below.
        if (ramping || mix.getCurrentValue() < 0.9999f || mix.getTargetValue() < 0.9999f)
        {
            mixing[running.count] = &c;
            juce::FloatVectorOperations::copy (c.ctx.generalBuffer.getWritePointer (0), lanes.x[k], n);
        }
        running.add (c.*unitOf, c.ctx, lanes.x[k]);
    }
    if (running.count == 0)
        return;

    pedal (running);

    for (int k = 0; k < running.count; ++k)
        if (auto* c = mixing[k])
        {
            // The ramp advances here and not before the pedal ran, so its values line up with the
            // samples of this piece.
            auto& mix = c->*mixOf;
            const float* dry = c->ctx.generalBuffer.getReadPointer (0);
            float* x = running.x[k];
            for (int i = 0; i < n; ++i)
                x[i] = dry[i] + (x[i] - dry[i]) * mix.getNextValue();
        }
}

// ---- coefficient designs -----------------------------------------------------------------------

void AmpChannelChain::designFixedFilters (bool installAndClear) noexcept
{
    // prepare passes true to start from clean states. After a rate change the flag is false: the
    // fixed filters get new coefficients without a reset, and the knob-driven ones are left for
    // rebuildCoefficients to design.
    for (int i = 0; i < numFilters; ++i)
    {
        const auto f = (Filter) i;
        FilterDesign d;
        if (fixedDesign (f, ctx.sampleRate, ctx.activeCrunch, d))
        {
            ctx.design (f, d);
            if (installAndClear)
                ctx.filter (f).reset();
        }
        else if (installAndClear)
        {
            ctx.filter (f).setIdentity();
            ctx.filter (f).reset();
        }
    }
}

void AmpChannelChain::designVoicing4() noexcept
{
    FilterDesign d;
    // The result can be ignored because voicing 4 has an entry in the table; d is therefore filled
    // in before its gain is read below.
    fixedDesign (Filter::voicing4, ctx.sampleRate, ctx.activeCrunch, d);
    ctx.design (Filter::voicing4, d);
    // Recording the gain tells rebuildCoefficients, which compares the same 4 or 3, that this
    // design is up to date.
    ctx.caches[(size_t) ChainContext::Cache::voicing4] = (float) d.gainDb;
}

void AmpChannelChain::invalidateCaches() noexcept
{
    ctx.invalidateCaches();
    // MORSO is invalidated separately from the context's caches, so both calls are needed after a
    // rate change.
    morso.invalidate();
}

void AmpChannelChain::rebuildCoefficients (const ParameterSnapshot& s) noexcept
{
    // The flag is cleared as it is served, so the full redesign happens once per rate change.
    if (rebuildAll)
    {
        rebuildAll = false;
        designFixedFilters (false);
    }

    // The compared value is a constant, so this design is due just after the caches were emptied,
    // not when a knob moves.
    if (ctx.moved (ChainContext::Cache::inputHpfOff, 40.0f))
        ctx.design (Filter::inputHpfOff, { Type::highPass, 40, 0.707, 0 });
    if (ctx.moved (ChainContext::Cache::inputHpfOn, 180.0f))
        ctx.design (Filter::inputHpfOn, { Type::highPass, 180, 0.707, 0 });
    if (ctx.moved (ChainContext::Cache::preampHighPass, s.preampHighPassFreq))
        ctx.design (Filter::crunchPreampHighPass, { Type::highPass, s.preampHighPassFreq, 0.7, 0 });

    // At 44100 the limit is 18000, since 0.45 x 44100 = 19845; at 32000 it is 14400. The knob is
    // limited before the comparison, so turning it beyond the limit causes no redesign.
    const float lowPassMax = (float) juce::jmin (18000.0, 0.45 * ctx.sampleRate);
    const float lowPass = juce::jlimit (10.0f, lowPassMax, s.preampLowPassFreq);
    if (ctx.moved (ChainContext::Cache::preampLowPass, lowPass))
        ctx.design (Filter::crunchPreampLowPass, { Type::lowPass, lowPass, 0.7, 0 });

    const float inputLowPass = (float) juce::jmin (0.45 * ctx.sampleRate, 10000.0);
    if (ctx.moved (ChainContext::Cache::preampInput, inputLowPass))
        ctx.design (Filter::crunchPreampInput, { Type::lowPass, inputLowPass, 0.707, 0 });

    elegante.design (ElegantePedal::Settings::from (s));
    // designVoicing4 keeps this entry current on a channel switch, so a redesign here mainly
    // follows emptied caches.
    if (ctx.moved (ChainContext::Cache::voicing4, ctx.activeCrunch ? 4.0f : 3.0f))
        designVoicing4();
    snapper.setTimes (s.snapPedalSnap);
}

void AmpChannelChain::runFilters (const Lanes& lanes, std::initializer_list<Filter> cascade, Buffer where, int n) noexcept
{
    // With a single lane the second entries stay unset; the count passed below tells how many are
    // valid.
    ChainContext* contexts[2];
    float* buffers[2];
    for (int k = 0; k < lanes.count; ++k)
    {
        auto& c = *lanes.chains[k];
        contexts[k] = &c.ctx;
        // Each chain has its own generalBuffer, so two lanes filtered together do not overwrite
        // each other's scratch.
        buffers[k] = where == Buffer::main ? lanes.x[k] : c.ctx.generalBuffer.getWritePointer (0);
    }
    ChainContext::runFilters (contexts, buffers, lanes.count, cascade, n);
}
