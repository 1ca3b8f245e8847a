/*
 * Mixes the signal with two cab slots in place, then adds a short room. process pushes the block
 * once to an input both engines share, runs each slot's engine, delay, volume and polarity into
 * that slot's buffer, and blends the buffers with the dry signal. Switches, blend and bypass move
 * through ramps, and flags cleared by prepare let their first use start on the settings. prepare
 * sizes the buffers, so it must come before process. serviceIrs lets the engines do their building
 * work outside process.
 */
#include "DSP/CabStage.h"

#include "DSP/SmoothingCompat.h"

#include <algorithm>
#include <cstring>

namespace
{
// About -11 dB: the level the amp keeps when the cabs are bypassed.
const float cabBypassLevel = std::pow (10.0f, -0.55f);
constexpr float cabSampleLimit = 32.0f;

// wet is the share of the cab signal against the dry one, w1 and w2 split the cab signal between
// the slots, and k is the overall gain.
struct BlendWeights
{
    float wet, w1, w2, k;
};

// The weights always sum to 1, so the blend keeps the level of a single cab. With only one
// slot on and the blend at the far end of the other, both fall back to 0.5.
BlendWeights blendWeights (float o1, float o2, float b, float c) noexcept
{
    BlendWeights w;
    // Both slots on sum to 2 and clamp to fully wet. With only slot 1 on and b = 0.25, a1 = 0.75
    // is divided by itself, so w1 = 1 and the blend costs no level.
    w.wet = juce::jlimit (0.0f, 1.0f, o1 + o2);
    const float a1 = o1 * (1.0f - b), a2 = o2 * b, sum = a1 + a2;
    w.w1 = sum > 1.0e-6f ? a1 / sum : 0.5f;
    w.w2 = sum > 1.0e-6f ? a2 / sum : 0.5f;
    w.k = 1.0f + (cabBypassLevel - 1.0f) * c;
    return w;
}

// NaN fails the comparison, so it becomes 0 like a sample beyond the limit; such values are
// dropped, not clamped.
float scrubbed (float v) noexcept { return std::abs (v) <= cabSampleLimit ? v : 0.0f; }

float mixed (float x, float y1, float y2, const BlendWeights& w) noexcept
{
    // Scrubbed before the wet weighting, because a NaN times a wet of 0 would still spoil the dry
    // signal.
    const float cab = scrubbed (w.w1 * y1 + w.w2 * y2);
    return ((1.0f - w.wet) * x + w.wet * cab) * w.k;
}

bool resting (const juce::SmoothedValue<float>& ramp, float value) noexcept
{
    return ! ramp.isSmoothing() && ramp.getCurrentValue() == value;
}
} // namespace

// ---- slot delay ------------------------------------------------------------------------------

void CabSlotDelay::prepare (double sampleRate, int maxBlockSize)
{
    // One sample spare beyond the knob's reach; a read takes the sample before the whole delay too.
    reach = (float) std::ceil (std::max (sampleRate, 1.0) * (double) maxMilliseconds / 1000.0) + 1.0f;
    // At the full reach, run reads reach + 1 samples back, which for the first sample of a block
    // is exactly the first element of line.
    history = (int) reach + 1;
    line.assign ((size_t) (history + std::max (1, maxBlockSize)), 0.0f);
}

void CabSlotDelay::reset() noexcept { std::fill (line.begin(), line.end(), 0.0f); }

void CabSlotDelay::process (float* x, int n, double sampleRate, Ramp& delayMs) noexcept
{
    n = std::min (n, (int) line.size() - history);
    if (n <= 0)
        return;
    float* current = line.data() + history;
    std::copy (x, x + n, current);

    // 2 ms at 48000 Hz is 96 samples; a result that is not finite counts as no delay.
    const auto samplesFor = [sampleRate, this] (float ms) {
        const auto d = (float) (sampleRate * (double) ms / 1000.0);
        return std::isfinite (d) ? juce::jlimit (0.0f, reach, d) : 0.0f;
    };
    if (! delayMs.isSmoothing())
    {
        run (current, x, n, samplesFor (delayMs.getTargetValue()));
    }
    else
    {
        // A moving delay is held constant within each segment, with one ramp value apiece: 100
        // samples run as 32, 32, 32 and 4.
        constexpr int segment = 32;
        for (int start = 0; start < n; start += segment)
        {
            const int length = std::min (segment, n - start);
            run (current + start, x + start, length, samplesFor (takeBlockRampValue (length, delayMs)));
        }
    }
    // The newest history samples move to the front for the next block; the ranges overlap when n
    // is smaller than history, hence memmove.
    std::memmove (line.data(), line.data() + n, (size_t) history * sizeof (float));
}

// y[i] from in[i - whole] and the sample before it, as the delay line interpolates.
void CabSlotDelay::run (const float* in, float* __restrict y, int n, float delaySamples) const noexcept
{
    // A delay of 2.25 gives whole = 2 and frac = 0.25, so y[i] is 0.75 of in[i - 2] plus 0.25 of
    // in[i - 3].
    const int whole = (int) std::floor (delaySamples);
    const float frac = delaySamples - (float) whole;
    const float* __restrict p = in - whole;
    for (int i = 0; i < n; ++i)
        y[i] = p[i] + frac * (p[i - 1] - p[i]);
}

// ---- stage -----------------------------------------------------------------------------------

CabStage::CabStage()
{
    cab1Engine.setSharedInput (&input);
    cab2Engine.setSharedInput (&input);
}

void CabStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double rate = spec.sampleRate;
    for (auto* g : { &cab1Volume, &cab2Volume })
    {
        g->gain.prepare (spec);
        g->gain.setRampDurationSeconds (chainTimes::mixSeconds);
        g->gain.reset();
    }

    // The engines do not prepare a shared input themselves, so the stage does it first, with room
    // for the longest response.
    input.prepare ((int) spec.maximumBlockSize, CabIrEngine::maxIrTaps (rate));
    cab1Engine.prepare (spec);
    cab2Engine.prepare (spec);

    for (auto* line : { &cab1Delay, &cab2Delay })
        line->prepare (rate, (int) spec.maximumBlockSize);

    for (auto* r : { &bypassRamp, &cab1OnRamp, &cab2OnRamp, &blendRamp, &cab1DelayMs, &cab2DelayMs, &cab1Polarity,
                     &cab2Polarity, &roomMix })
        r->reset (chainTimes::steps (rate, chainTimes::mixSeconds));
    for (auto* r : { &bypassRamp, &cab1OnRamp, &cab2OnRamp, &blendRamp, &cab1DelayMs, &cab2DelayMs, &roomMix })
        r->setCurrentAndTargetValue (0.0f);
    for (auto* r : { &cab1Polarity, &cab2Polarity })
        r->setCurrentAndTargetValue (1.0f);

    room.setSampleRate (rate);
    room.reset();
    for (auto* b : { &slot1Buffer, &slot2Buffer, &roomBuffer })
    {
        b->setSize (1, (int) spec.maximumBlockSize, false, true, false);
        b->clear();
    }
    bypassInitialised = onInitialised = blendInitialised = roomInitialised = false;
}

void CabStage::reset()
{
    cab1Delay.reset();
    cab2Delay.reset();
    room.reset();
    if (input.isPrepared())
        input.reset();
    cab1Engine.reset();
    cab2Engine.reset();
    for (auto* b : { &slot1Buffer, &slot2Buffer, &roomBuffer })
        b->clear();
    for (auto* g : { &cab1Volume, &cab2Volume })
        g->gain.reset();
    for (auto* r : { &cab1DelayMs, &cab2DelayMs, &cab1OnRamp, &cab2OnRamp, &bypassRamp, &blendRamp })
        r->setCurrentAndTargetValue (0.0f);
    // roomInitialised stays as it is because the room mix ramp is not zeroed here; the mix carries
    // on from its value.
    bypassInitialised = onInitialised = blendInitialised = false;
}

void CabStage::sync (const Settings& s) noexcept
{
    if (! bypassInitialised)
    {
        bypassRamp.setCurrentAndTargetValue (s.bypass ? 1.0f : 0.0f);
        bypassInitialised = true;
    }

    targetRoomMix (s);
    juce::Reverb::Parameters p;
    // The size grows with the mix, from 0.08 at 0 to 0.5 at 1, and is about 0.22 at half. It uses
    // the ramp's value at this call, so it follows a moving mix only through later calls.
    p.roomSize = 0.08f + 0.42f * std::pow (roomMix.getCurrentValue(), 1.6f);
    p.damping = 0.5f;
    p.wetLevel = 1.0f;
    // Wet only, because processShortRoom adds the reverb to the dry signal itself.
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    room.setParameters (p);

    setGainDecibelsCached (cab1Volume, s.cab1Vol);
    setGainDecibelsCached (cab2Volume, s.cab2Vol);
}

// First use after prepare or reset: everything starts on its target, no ramp.
void CabStage::targetSwitches (const Settings& s) noexcept
{
    // Bypass switches both slots off, so the wet share fades to 0 and the dry signal remains, at
    // the level bypassRamp sets.
    const float on1 = s.bypass ? 0.0f : (s.cab1On ? 1.0f : 0.0f);
    const float on2 = s.bypass ? 0.0f : (s.cab2On ? 1.0f : 0.0f);
    const float bypass = s.bypass ? 1.0f : 0.0f;
    const float blend = juce::jlimit (0.0f, 1.0f, s.blend);

    if (! onInitialised)
    {
        cab1OnRamp.setCurrentAndTargetValue (on1);
        cab2OnRamp.setCurrentAndTargetValue (on2);
        onInitialised = true;
    }
    if (! bypassInitialised)
    {
        bypassRamp.setCurrentAndTargetValue (bypass);
        bypassInitialised = true;
    }
    if (! blendInitialised)
    {
        blendRamp.setCurrentAndTargetValue (blend);
        blendInitialised = true;
    }
    orv::setSmoothedTarget (bypassRamp, bypass);
    orv::setSmoothedTarget (cab1OnRamp, on1);
    orv::setSmoothedTarget (cab2OnRamp, on2);
    orv::setSmoothedTarget (blendRamp, blend);
    orv::setSmoothedTarget (cab1DelayMs, juce::jlimit (0.0f, CabSlotDelay::maxMilliseconds, s.cab1Delay));
    orv::setSmoothedTarget (cab2DelayMs, juce::jlimit (0.0f, CabSlotDelay::maxMilliseconds, s.cab2Delay));
    // A flip ramps through 0 instead of jumping from 1 to -1.
    orv::setSmoothedTarget (cab1Polarity, s.cab1PhaseFlip ? -1.0f : 1.0f);
    orv::setSmoothedTarget (cab2Polarity, s.cab2PhaseFlip ? -1.0f : 1.0f);
}

void CabStage::process (float* x, int n, const Settings& s, double sampleRate) noexcept
{
    targetSwitches (s);

    float* y1 = slot1Buffer.getWritePointer (0);
    float* y2 = slot2Buffer.getWritePointer (0);
    // A slot switched off keeps running until its ramp ends, so that the fade-out has a signal.
    const bool run1 = cab1OnRamp.isSmoothing() || cab1OnRamp.getTargetValue() > 0.5f;
    const bool run2 = cab2OnRamp.isSmoothing() || cab2OnRamp.getTargetValue() > 0.5f;
    const bool ramping = blendRamp.isSmoothing() || cab1OnRamp.isSmoothing() || cab2OnRamp.isSmoothing()
                         || bypassRamp.isSmoothing();
    const auto w = blendWeights (cab1OnRamp.getTargetValue(), cab2OnRamp.getTargetValue(), blendRamp.getTargetValue(),
                                 bypassRamp.getTargetValue());

    // Has to precede the engines' calls, which read this block from the input, and the mix, which
    // overwrites x.
    if (run1 || run2)
        input.push (x, n);
    // A running slot gets a weight of exactly 0 when both are on and the blend is at one end: at
    // blend 0, w2 is 0.
    const bool play1 = startSlot (slot1, run1, ! ramping && w.w1 == 0.0f, y1, n);
    const bool play2 = startSlot (slot2, run2, ! ramping && w.w2 == 0.0f, y2, n);
    if (play1 && play2)
        CabIrEngine::processPair (cab1Engine, cab2Engine, input, y1, y2, n);
    else if (play1)
        cab1Engine.processBlock (input, y1, n);
    else if (play2)
        cab2Engine.processBlock (input, y2, n);
    if (play1)
        finishSlot (slot1, y1, n, sampleRate);
    if (play2)
        finishSlot (slot2, y2, n, sampleRate);

    // Slots that did not play have zeroed buffers, so both can be read in either branch. The four
    // ramps advance only in blend.
    if (! ramping)
        for (int i = 0; i < n; ++i)
            x[i] = mixed (x[i], y1[i], y2[i], w);
    else
        blend (x, n);

    // Comes before the room so that the reverb, which feeds back on itself, takes in the sanitised
    // signal.
    sanitizeSamples (x, n, cabSampleLimit);
    processShortRoom (x, n, s);
}

// The weights from the ramps' values, sample by sample.
void CabStage::blend (float* x, int n) noexcept
{
    const float* y1 = slot1Buffer.getReadPointer (0);
    const float* y2 = slot2Buffer.getReadPointer (0);
    for (int i = 0; i < n; ++i)
    {
        // Each ramp is stepped once per sample. At o1 = 0.5, o2 = 1 and an even blend, the slots
        // get 1/3 and 2/3 while wet stays 1.
        const float o1 = cab1OnRamp.getNextValue(), o2 = cab2OnRamp.getNextValue();
        x[i] = mixed (x[i], y1[i], y2[i], blendWeights (o1, o2, blendRamp.getNextValue(), bypassRamp.getNextValue()));
    }
}

// `ignored`: the mix gives this slot a weight of 0 for the whole block. True: the slot plays
// (its engine's output then goes through finishSlot).
bool CabStage::startSlot (Slot& s, bool running, bool ignored, float* y, int n) noexcept
{
    if (! running)
    {
        // An idle slot costs no convolution; its delay's ramp still follows the knob.
        takeBlockRampValue (n, s.delayMs);
        juce::FloatVectorOperations::clear (y, n);
        return false;
    }

    // Nothing it would do this block reaches the output or changes its later state beyond
    // the engine's fades: it keeps only its place in the shared input's history.
    if (ignored && resting (s.delayMs, 0.0f) && ! s.volume.gain.isSmoothing() && ! s.polarity.isSmoothing())
    {
        // A nonzero delay needs each block written to its line, and moving volume or polarity
        // ramps need stepping; such a slot plays on even when ignored.
        s.engine.skipBlock (n);
        juce::FloatVectorOperations::clear (y, n);
        return false;
    }
    return true;
}

// The slot's delay, volume and polarity on its engine's output.
void CabStage::finishSlot (Slot& s, float* y, int n, double sampleRate) noexcept
{
    float* channels[] = { y };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    s.line.process (y, n, sampleRate, s.delayMs);
    s.volume.gain.process (juce::dsp::ProcessContextReplacing<float> (block));
    sanitizeBlock (block);

    if (s.polarity.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            y[i] *= s.polarity.getNextValue();
    }
    else if (s.polarity.getCurrentValue() != 1.0f)
    {
        juce::FloatVectorOperations::multiply (y, s.polarity.getCurrentValue(), n);
    }
}

// First use: on its value at once.
void CabStage::targetRoomMix (const Settings& s) noexcept
{
    const float mix = juce::jlimit (0.0f, 1.0f, s.shortRoomMix);
    if (! roomInitialised)
    {
        roomMix.setCurrentAndTargetValue (mix);
        roomInitialised = true;
    }
    orv::setSmoothedTarget (roomMix, mix);
}

void CabStage::processShortRoom (float* x, int n, const Settings& s) noexcept
{
    targetRoomMix (s);

    // A mix fading to 0 still runs the room until the ramp ends.
    if (! roomMix.isSmoothing() && roomMix.getTargetValue() <= 1.0e-6f)
        return;

    float* wet = roomBuffer.getWritePointer (0);
    // The reverb works in place, so it gets a copy and x keeps the dry signal: with x = 0.5, mix
    // 0.2 and wet 0.1 the result is 0.52.
    juce::FloatVectorOperations::copy (wet, x, n);
    room.processMono (wet, n);
    for (int i = 0; i < n; ++i)
        x[i] += roomMix.getNextValue() * wet[i];
}

// ---- engines ---------------------------------------------------------------------------------

void CabStage::selectFactoryIrs (int cab1Index, int cab2Index) noexcept
{
    cab1Engine.selectFactoryIr (cab1Index);
    cab2Engine.selectFactoryIr (cab2Index);
}

void CabStage::prepareIrs (int cab1Index, int cab2Index)
{
    // loadInitial must not run while a block is processed; selectFactoryIrs is the way to change
    // responses during playback.
    cab1Engine.loadInitial (cab1Index);
    cab2Engine.loadInitial (cab2Index);
}

void CabStage::setIrBank (AmpCore::UserIRBank* bank) noexcept
{
    cab1Engine.setBank (bank);
    cab2Engine.setBank (bank);
}

int CabStage::getUserIndex (int slot) const noexcept
{
    return slot == 2 ? cab2Engine.getUserIndex() : cab1Engine.getUserIndex();
}

bool CabStage::hasPendingWork() const noexcept { return cab1Engine.hasPendingWork() || cab2Engine.hasPendingWork(); }

void CabStage::serviceIrs()
{
    // Each engine builds at most one convolver per call, so a call here builds two at the most.
    cab1Engine.serviceCommands();
    cab2Engine.serviceCommands();
}
