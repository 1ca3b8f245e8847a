/*
 * Adds a stereo chorus to a block in place: two modulated delay voices, one per channel, feed a
 * shelf filter and a short extra delay on the right, and the result is blended with a saved dry
 * copy. prepare must run first, as it sizes the buffers and lines. setControls only moves ramp
 * targets; process advances the ramps once per block and passes their end points to the stages
 * that follow. Switching on or changing position holds the wet signal at zero while the delay
 * lines refill, and counters measured in samples then start the fades at block boundaries.
 */
#include "DSP/RackChorus.h"

#include "DSP/BiquadDesign.h"
#include "DSP/FastMath.h"
#include "DSP/RackRamps.h"
#include "DSP/SmoothingCompat.h"

#include <cmath>

using rack::clampf;
using rack::lerp;
using rack::nearest;
using rack::setRampAt;

namespace
{
constexpr float shelfHz = 14000.0f;
constexpr float shelfGain = 0.70794578f; // 10^(-0.15), -3 dB
constexpr float rightCentreOffsetMs = 0.9f;

using orv::math::finiteOr;

float mean (const float* v) noexcept { return (v[0] + v[1]) * 0.5f; }

// A ramp's next n values: its target while it rests, else one step per sample.
void rampValues (juce::SmoothedValue<float>& ramp, float* g, int n) noexcept
{
    if (! ramp.isSmoothing())
        std::fill (g, g + n, ramp.getTargetValue());
    else
        for (int k = 0; k < n; ++k)
            g[k] = ramp.getNextValue();
}

// rack::blockFraction of samples [from, from + length) of a block of n, in one pass.
void blockFractions (int from, int length, int n, float* t) noexcept
{
    // A block of one sample has no span to divide by, so it takes the start value. A block of five
    // gives 0, 0.25, 0.5, 0.75 and 1.
    if (n < 2)
    {
        std::fill (t, t + length, 0.0f);
        return;
    }
    const float last = (float) (n - 1);
    for (int k = 0; k < length; ++k)
        t[k] = (float) (from + k) / last;
}

// The voice's longest sweep: 10 ms either side of a centre of up to 100 ms.
constexpr float voiceLongestDelayMs = 110.0f;
// The sweep is multiplied by the depth ramp, which already includes voiceDepthScale: full depth
// gives 20 * 0.5 = 10 ms either side of the centre. Raising either factor also means raising
// voiceLongestDelayMs, which sizes the line.
constexpr float voiceSweepMs = 20.0f;
constexpr float voiceDepthScale = 0.5f;
constexpr double voiceRampSeconds = 0.05;
} // namespace

void RackChorusVoice::prepare (double fs, int maximumBlockSize)
{
    sampleRate = fs;
    oscSampleRate = (float) fs;
    line.setMaximumDelayInSamples ((int) std::ceil (voiceLongestDelayMs * fs / 1000.0));
    line.prepare ({ fs, (juce::uint32) std::max (1, maximumBlockSize), 1 });
    // update sets the ramp targets before reset snaps the ramps onto them, so a prepared voice
    // starts at its settings instead of gliding from older values.
    update();
    reset();
}

// Clears the audio and the LFO phase but keeps the settings: resetting a ramp puts its current
// value at its target.
void RackChorusVoice::reset() noexcept
{
    lastOutput = 0.0f;
    phase = 0.0f;
    line.reset();
    frequency.reset ((double) oscSampleRate, voiceRampSeconds);
    for (auto* ramp : { &oscVolume, &feedbackVolume, &dryVolume, &wetVolume })
        ramp->reset (sampleRate, voiceRampSeconds);
}

void RackChorusVoice::setRate (float hz) noexcept
{
    rate = hz;
    update();
}

void RackChorusVoice::setDepth (float amount) noexcept
{
    depth = amount;
    update();
}

// Unlike the other settings this one has no ramp, so a change moves the delay at once, at the next
// sub-block.
void RackChorusVoice::setCentreDelay (float ms) noexcept { centreDelay = juce::jlimit (1.0f, 100.0f, ms); }

void RackChorusVoice::setFeedback (float amount) noexcept
{
    feedback = amount;
    update();
}

void RackChorusVoice::setMix (float wetProportion) noexcept
{
    mix = wetProportion;
    update();
}

// Every setting restarts the ramps toward it (a ramp already heading there goes on).
void RackChorusVoice::update() noexcept
{
    // Dry and wet shares add up to 1. RackChorus sets the mix to 1, which makes a voice's output
    // purely wet and leaves the blend to mixInto.
    const float wetShare = juce::jlimit (0.0f, 1.0f, mix);
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * voiceDepthScale);
    dryVolume.setTargetValue (1.0f - wetShare);
    wetVolume.setTargetValue (wetShare);
    feedbackVolume.setTargetValue (feedback);
}

void RackChorusVoice::process (const float* in, float* out, int n) noexcept
{
    alignas (16) std::array<float, subBlock> times, wet;
    for (int from = 0; from < n; from += subBlock)
    {
        const int length = std::min (subBlock, n - from);
        const float* dry = in + from;
        modulationTimes (times.data(), length);
        // Both branches compute the same feedback recursion and leave lastOutput ready for the
        // other, so the choice can change from one sub-block to the next. The block branch reads
        // before it writes, which needs a delay of at least n samples at the end of a sub-block of
        // n.
        if (delayReachesPast (times.data(), length))
        {
            line.readBlockAt (0, times.data(), wet.data(), length);
            feedBackAndPush (dry, wet.data(), length);
        }
        else
            runSampleBySample (dry, times.data(), wet.data(), length);
        mixWet (out + from, dry, wet.data(), length);
    }
}

// The LFO (a sine of the phase less pi, the phase wrapped below two pi), scaled by the depth
// ramp, as delays in samples around the centre.
void RackChorusVoice::modulationTimes (float* times, int n) noexcept
{
    // times is reused in place: first the shifted phase, then its sine, then the delay in
    // milliseconds and at last in samples. A phase of 0 becomes -pi, whose sine is about 0, so a
    // reset voice starts at its centre delay.
    advancePhase (times, n);
    orv::sinBlock (times, times, n);
    alignas (16) std::array<float, subBlock> scale;
    rampValues (oscVolume, scale.data(), n);
    // The 1 ms floor below stops a deep sweep around a short centre from asking for a negative
    // delay: a 5 ms centre at full depth would reach -5 ms and is held at 1 ms.
    const float centre = centreDelay;
    const double fs = sampleRate;
    // Two passes: in one loop the compiler branches on the floor and cannot vectorise.
    for (int k = 0; k < n; ++k)
        times[k] = juce::jmax (1.0f, voiceSweepMs * (times[k] * scale[(size_t) k]) + centre);
    // Converts milliseconds to samples: 10 ms at 48 kHz becomes 480.
    for (int k = 0; k < n; ++k)
        times[k] = (float) (times[k] * fs / 1000.0);
}

// The phase before each of n steps, less pi, into out. The phase is kept in a register and
// a resting rate's step computed once: the chain of adds is the loop's whole cost.
void RackChorusVoice::advancePhase (float* out, int n) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float pi = juce::MathConstants<float>::pi;
    const float baseIncrement = twoPi / oscSampleRate;
    // Wraps downward only, so the rate must not be negative; voiceSettingsFor keeps it between
    // 0.02 and 10 Hz. At 10 Hz and 48 kHz a step is about 0.0013 radians, so one subtraction is
    // enough.
    auto wrap = [] (float p) noexcept
    {
        while (p >= twoPi)
            p -= twoPi;
        return p;
    };
    float p = phase;
    if (! frequency.isSmoothing())
    {
        const float step = baseIncrement * frequency.getTargetValue();
        for (int k = 0; k < n; ++k)
        {
            out[k] = p - pi;
            p = wrap (p + step);
        }
    }
    else
        for (int k = 0; k < n; ++k)
        {
            out[k] = p - pi;
            p = wrap (p + baseIncrement * frequency.getNextValue());
        }
    phase = p;
}

// Sample k may be read before the sub-block is written when its delay's whole part is at
// least k + 1 (and below the line's end, where a read wraps onto the newest sample).
bool RackChorusVoice::delayReachesPast (const float* times, int n) const noexcept
{
    const float longest = (float) line.getMaximumDelayInSamples();
    int reaches = 1;
    // The tests are joined with & rather than && so that the loop has no early exit. A NaN delay
    // fails both comparisons and sends the sub-block to runSampleBySample.
    for (int k = 0; k < n; ++k)
        reaches &= (int) (times[k] >= (float) (k + 1)) & (int) (times[k] < longest);
    return reaches != 0;
}

// Each pushed sample is the input less the previous output times the feedback ramp.
void RackChorusVoice::feedBackAndPush (const float* dry, const float* wet, int n) noexcept
{
    alignas (16) std::array<float, subBlock> gain {}, pushed;
    rampValues (feedbackVolume, gain.data(), n);
    // The first sample takes its feedback from the previous sub-block, where lastOutput was
    // already multiplied by its gain; multiplying it again here would apply the feedback twice. n
    // must be at least 1, because the last element is read below.
    pushed[0] = dry[0] - lastOutput;
    for (int k = 1; k < n; ++k)
        pushed[(size_t) k] = dry[k] - wet[k - 1] * gain[(size_t) k - 1];
    lastOutput = wet[n - 1] * gain[(size_t) n - 1];
    line.skipBlock (0, pushed.data(), n);
}

void RackChorusVoice::runSampleBySample (const float* dry, const float* times, float* wet, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        // Pushing before popping lets a delay shorter than the sub-block reach samples written in
        // this same loop. The output just read feeds the next push, not this one.
        line.pushSample (0, dry[k] - lastOutput);
        line.setDelay (times[k]);
        wet[k] = line.popSample (0);
        lastOutput = wet[k] * feedbackVolume.getNextValue();
    }
}

void RackChorusVoice::mixWet (float* x, const float* dry, const float* wet, int n) noexcept
{
    alignas (16) std::array<float, subBlock> wetGain, dryGain;
    rampValues (wetVolume, wetGain.data(), n);
    rampValues (dryVolume, dryGain.data(), n);
    for (int k = 0; k < n; ++k)
    {
        const float w = wet[k] * wetGain[(size_t) k];
        const float d = dry[k] * dryGain[(size_t) k];
        x[k] = w + d;
    }
}

RackChorus::RackChorus() = default;

// Derives slightly different sweeps for the two sides so that they drift apart. A rate of 0.15 and
// a depth of 0.25 give the left 0.165 Hz and 0.3375, and the right about 0.2008 Hz and 0.398. The
// right values start from the clamped left ones, so at a rate of 0 the left still runs at 0.02 Hz
// and the right at 0.0507 Hz, while at the upper limits both sides become equal.
RackChorus::VoiceSettings RackChorus::voiceSettingsFor (float rateHz, float depthAmount) noexcept
{
    const float r = clampf (rateHz, 0.0f, 10.0f);
    const float d = clampf (depthAmount, 0.0f, 1.0f);
    VoiceSettings v;
    v.leftRate = clampf (1.1f * r, 0.02f, 10.0f);
    v.leftDepth = clampf (1.35f * d, 0.0f, 1.0f);
    v.rightRate = clampf (1.035f * v.leftRate + 0.03f, 0.02f, 10.0f);
    v.rightDepth = clampf (1.18f * v.leftDepth, 0.0f, 1.0f);
    return v;
}

void RackChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    const double fs = spec.sampleRate;
    maximumBlockSize = spec.maximumBlockSize;
    sampleRate = fs;
    const juce::dsp::ProcessSpec mono { fs, spec.maximumBlockSize, 1 };
    const int maximumBlock = (int) spec.maximumBlockSize;

    for (auto& f : shelf)
    {
        f.setDesign (orv::design::highShelf (fs, rack::belowNyquist (shelfHz, fs), 0.707f, shelfGain));
        f.reset();
    }

    // voiceSettingsFor returns a left rate of at least 0.02, so -1 cannot match and the first
    // updateVoices sends its settings to both voices.
    lastLeftRate = lastLeftDepth = lastCentreDelay = -1.0f;
    lastFeedback = -2.0f;

    for (auto* v : { &voiceLeft, &voiceRight })
    {
        v->prepare (fs, maximumBlock);
        v->reset();
    }
    voiceLeft.setCentreDelay (clampf (centreDelayMs, 1.0f, 100.0f));
    voiceRight.setCentreDelay (clampf (centreDelayMs + rightCentreOffsetMs, 1.0f, 100.0f));
    // Starting values only, with the right depth 1.18 times the left and the right rate 1.035
    // times; the first updateVoices replaces them.
    voiceLeft.setDepth (0.25f);
    voiceRight.setDepth (0.295f);
    voiceLeft.setRate (0.15f);
    voiceRight.setRate (0.15525f);
    voiceLeft.setFeedback (feedback);
    voiceRight.setFeedback (feedback);
    voiceLeft.setMix (1.0f);
    voiceRight.setMix (1.0f);

    offsetLine.setMaximumDelayInSamples ((int) std::ceil (0.005 * fs) + 8);
    offsetLine.prepare (mono);
    offsetLine.reset();
    // 0.45 ms is 21.6 samples at 48 kHz before nearest makes it whole. The line holds 5 ms plus 8
    // samples, well above that.
    offsetLine.setDelay ((float) juce::jlimit (0, offsetLine.getMaximumDelayInSamples(), nearest (0.00045 * fs)));

    // Ramp lengths are whole sample counts: 0.023 s at 44.1 kHz is 1014.3, cut to 1014. Resetting
    // a ramp also drops any movement in progress, so the starting positions are set after this.
    auto length = [fs] (juce::SmoothedValue<float>& r, double seconds) { r.reset ((int) std::floor (fs * seconds)); };
    length (rate, 0.023);
    length (depth, 0.023);
    length (mix, 0.023);
    length (power, 0.02);
    length (positionFade, 0.035);
    length (spread, 0.023);
    setRampAt (power, 0.0f);
    setRampAt (positionFade, 1.0f);
    setRampAt (spread, 0.2f);

    // Two channels are allocated whatever the layout, since process copies a mono input into the
    // second one and both voices run.
    dryBuffer.setSize (2, (int) std::max<juce::uint32> (1, maximumBlockSize), false, true, false);
    wetBuffer.setSize (2, (int) std::max<juce::uint32> (1, maximumBlockSize), false, true, false);
    dryBuffer.clear();
    wetBuffer.clear();

    position = switchPending = pendingPosition = positionInitialised = restartPending = false;
    offResetPending = onLatch = waiting = mixActive = false;
    restartCounter = waitCounter = 0;
    mixSetting = 0.5f;
    equalPower.reset();
}

void RackChorus::reset()
{
    // A pending position change is dropped and the current position stays. onLatch and the rate,
    // depth and mix ramps are also left as they are, so a reset does not lose the control values.
    pendingPosition = position;
    waitCounter = 0;
    mixActive = false;
    setRampAt (power, 0.0f);
    switchPending = restartPending = positionInitialised = offResetPending = waiting = false;
    restartCounter = 0;
    setRampAt (positionFade, 1.0f);
    for (auto& f : shelf)
        f.reset();
    voiceLeft.reset();
    voiceRight.reset();
    offsetLine.reset();
    dryBuffer.clear();
    wetBuffer.clear();
    setRampAt (spread, 0.2f);
}

void RackChorus::setControls (float rateHz, float depthAmount, float mixAmount) noexcept
{
    mixSetting = clampf (mixAmount, 0.0f, 1.0f);
    // Mix settings up to 0.0001 count as no mix.
    mixActive = mixSetting > 0.0001f;
    orv::setSmoothedTarget (rate, clampf (rateHz, 0.0f, 10.0f));
    orv::setSmoothedTarget (depth, clampf (depthAmount, 0.0f, 1.0f));
    orv::setSmoothedTarget (mix, mixSetting);
}

void RackChorus::startWait() noexcept
{
    onLatch = true;
    waiting = true;
    // Power jumps to 0 instead of fading, so the wet signal stays silent while the lines take in
    // new audio. The deepest sweep reads 10 ms past the right voice's centre, itself 0.9 ms past
    // the left's, which with the 0.45 ms offset stays inside the 14 ms margin.
    setRampAt (power, 0.0f);
    // The voices fill for their centre delay plus 14 ms before the chorus is heard.
    waitCounter = std::max (nearest (std::max (sampleRate, 1.0) * (centreDelayMs + 14.0f) / 1000.0), 0);
}

void RackChorus::applyPendingPosition() noexcept
{
    // The fade must be at 0 before the lines and filters are cleared, or the cut in the wet signal
    // would be heard. The restart waits 10 ms longer than startWait: a 10 ms centre gives 34 ms,
    // 1632 samples at 48 kHz.
    positionFade.setCurrentAndTargetValue (0.0f);
    position = pendingPosition;
    switchPending = false;
    for (auto& f : shelf)
        f.reset();
    voiceLeft.reset();
    voiceRight.reset();
    offsetLine.reset();
    wetBuffer.clear();
    restartCounter = std::max (nearest ((centreDelayMs + 24.0f) * sampleRate / 1000.0), 1);
    restartPending = true;
}

bool RackChorus::isActive() const noexcept
{
    // Counts pending work as well as audible sound: the waits, the fades and a deferred reset
    // advance only inside process, so a caller that stopped too early would leave them unfinished.
    return offResetPending || waiting || waitCounter > 0 || power.isSmoothing() || positionFade.isSmoothing()
           || mix.isSmoothing() || onLatch || power.getTargetValue() > 0.0001f;
}

void RackChorus::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& out = context.getOutputBlock();
    const int n = (int) out.getNumSamples();
    const int N = std::min (2, (int) out.getNumChannels());
    const int nIn = (int) context.getInputBlock().getNumChannels();
    // The work buffers hold maximumBlockSize samples, so a longer block is left as it came in. The
    // context works in place, which makes each early return in this method a dry pass-through.
    if (N < 1 || n < 1 || n > (int) maximumBlockSize)
        return;

    juce::ScopedNoDenormals noDenormals;
    // Runs before advanceRamps so that a fade falling due now already moves during this block.
    startDueFades (n);

    float* dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };
    for (int c = 0; c < N; ++c)
        juce::FloatVectorOperations::copy (dry[c], out.getChannelPointer ((size_t) c), n);
    if (N == 1)
        juce::FloatVectorOperations::copy (dry[1], dry[0], n);

    // The ramps advance before the early returns below, so they keep time even in blocks that
    // render nothing. a is the average wet amount over the block.
    const BlockRamps r = advanceRamps (n);
    const float a = clampf (mean (r.mix) * mean (r.power) * mean (r.fade), 0.0f, 1.0f);
    const bool rampsMoving = power.isSmoothing() || positionFade.isSmoothing() || mix.isSmoothing();
    // A requested reset is held back until the wet amount has faded out and the ramps rest,
    // because clearing the lines earlier would cut off audible sound.
    if (offResetPending && ! waiting && a <= 1.0e-6f && ! rampsMoving)
    {
        reset();
        offResetPending = false;
        return;
    }
    if (! onLatch && ! waiting && ! switchPending && ! restartPending && a <= 1.0e-6f && ! rampsMoving)
        return;

    updateSpread (N, nIn, n);
    updateVoices (r);
    renderWet (n, r);

    if (waiting && waitCounter > 0)
    {
        waitCounter = std::max (waitCounter - n, 0);
        // The fade-in is only armed here and is heard from the next block. If the latch is off by
        // now, waiting stays set and startDueFades clears it without a fade.
        if (waitCounter == 0 && onLatch)
        {
            waiting = false;
            orv::setSmoothedTarget (power, 1.0f);
        }
        return; // output stays dry while the voices fill
    }
    mixInto (out, N, n, r);
}

// The fades that wait for the block start: back in after a position switch's restart, and
// in once the voices have filled.
void RackChorus::startDueFades (int n) noexcept
{
    if (restartPending)
    {
        // The count drops by whole blocks before the block is rendered: 1632 with blocks of 512
        // goes to 1120, 608, 96 and 0, so the fourth block starts the fade.
        restartCounter = std::max (restartCounter - n, 0);
        if (restartCounter == 0)
        {
            orv::setSmoothedTarget (positionFade, 1.0f);
            restartPending = false;
        }
    }
    // Also covers a wait that was computed as 0 samples and therefore never counted down in
    // process.
    if (waiting && waitCounter < 1)
    {
        waiting = false;
        if (onLatch)
            orv::setSmoothedTarget (power, 1.0f);
    }
}

RackChorus::BlockRamps RackChorus::advanceRamps (int n) noexcept
{
    // Index 0 is the value at the block's start and index 1 the one at its end; later stages
    // interpolate between them instead of touching the ramps again, which would advance them
    // twice.
    BlockRamps r;
    advanceRampOverBlock (power, n, r.power[0], r.power[1]);
    advanceRampOverBlock (mix, n, r.mix[0], r.mix[1]);
    advanceRampOverBlock (positionFade, n, r.fade[0], r.fade[1]);
    advanceRampOverBlock (rate, n, r.rate[0], r.rate[1]);
    advanceRampOverBlock (depth, n, r.depth[0], r.depth[1]);
    advanceRampOverBlock (spread, n, r.spread[0], r.spread[1]);
    return r;
}

// Spread of the right offset: small when both channels carry the same signal.
void RackChorus::updateSpread (int channels, int inputChannels, int n) noexcept
{
    float spreadTarget = 0.2f;
    if (channels >= 2 && inputChannels <= 1)
        spreadTarget = 0.05f;
    else
    {
        const float* dryLeft = dryBuffer.getReadPointer (0);
        const float* dryRight = dryBuffer.getReadPointer (1);
        // Compares the summed difference with the summed level of up to 32 samples. Left 0.5
        // against right 0.4 gives 0.1 / 0.9, about 0.11, and the wide 0.2; equal channels or
        // silence give 0 and the narrow 0.05. The new target takes effect from the next block, as
        // this block's spread was already taken.
        double D = 0.0, S = 0.0;
        for (int i = 0; i < std::min (32, n); ++i)
        {
            const double l = finiteOr (dryLeft[i], 0.0f), r = finiteOr (dryRight[i], 0.0f);
            D += std::abs (l - r);
            S += std::abs (l) + std::abs (r);
        }
        const double ratio = S > 1.0e-9 ? D / S : 0.0;
        spreadTarget = ratio < 0.0001 ? 0.05f : 0.2f;
    }
    orv::setSmoothedTarget (spread, spreadTarget);
}

void RackChorus::updateVoices (const BlockRamps& r) noexcept
{
    const auto vs = voiceSettingsFor (mean (r.rate), mean (r.depth));
    // Comparing the left values is enough, because the right rate and depth are derived from them.
    // A moving ramp changes the mean, so the voices then get new targets block by block.
    if (vs.leftRate == lastLeftRate && vs.leftDepth == lastLeftDepth && centreDelayMs == lastCentreDelay && feedback == lastFeedback)
        return;
    voiceLeft.setRate (vs.leftRate);
    voiceRight.setRate (vs.rightRate);
    voiceLeft.setDepth (vs.leftDepth);
    voiceRight.setDepth (vs.rightDepth);
    voiceLeft.setCentreDelay (clampf (centreDelayMs, 1.0f, 100.0f));
    voiceRight.setCentreDelay (clampf (centreDelayMs + rightCentreOffsetMs, 1.0f, 100.0f));
    voiceLeft.setFeedback (feedback);
    voiceRight.setFeedback (1.2f * feedback);
    voiceLeft.setMix (1.0f);
    voiceRight.setMix (1.0f);
    lastLeftRate = vs.leftRate;
    lastLeftDepth = vs.leftDepth;
    lastCentreDelay = centreDelayMs;
    lastFeedback = feedback;
}

// The wet path: each channel's voice, the soft shelf, then the right channel's offset.
void RackChorus::renderWet (int n, const BlockRamps& r) noexcept
{
    float* wet[2] = { wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1) };
    voiceLeft.process (dryBuffer.getReadPointer (0), wet[0], n);
    voiceRight.process (dryBuffer.getReadPointer (1), wet[1], n);

    // Replaced before the shelf, whose recursive state would otherwise hold on to a NaN or an
    // infinity long after the sample that brought it.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            wet[c][i] = finiteOr (wet[c][i], 0.0f);
    Biquad::processPair (shelf[0], wet[0], shelf[1], wet[1], n);
    offsetRight (n, r);
}

// The right channel blended with its copy 0.45 ms late, a chunk at a time when the line
// can serve it before it is written (the same samples as one push and pop after another).
void RackChorus::offsetRight (int n, const BlockRamps& r) noexcept
{
    float* w = wetBuffer.getWritePointer (1);
    alignas (16) std::array<float, 32> late, share;
    for (int from = 0; from < n;)
    {
        int length = std::min (n - from, (int) late.size());
        // Halves the chunk until the line can serve it. At a length of 1 that it still cannot
        // serve, the sample is pushed before it is popped, so the loop moves forward in either
        // case.
        while (length > 1 && ! offsetLine.canPopBlock (length))
            length /= 2;
        if (offsetLine.canPopBlock (length))
            offsetLine.popThenPushBlock (0, w + from, late.data(), length);
        else
        {
            offsetLine.pushSample (0, w[from]);
            late[0] = offsetLine.popSample (0);
        }
        blockFractions (from, length, n, share.data());
        for (int k = 0; k < length; ++k)
            share[(size_t) k] = clampf (lerp (r.spread[0], r.spread[1], share[(size_t) k]), 0.0f, 1.0f);
        float* y = w + from;
        for (int k = 0; k < length; ++k)
        {
            // A late sample that is not finite is replaced by the current one, which leaves the
            // output equal to y[k]. With a spread of 0.2, the normal blend is 0.8 of the current
            // sample and 0.2 of the late one.
            const float o = finiteOr (late[(size_t) k], y[k]);
            const float s = share[(size_t) k];
            y[k] = (1.0f - s) * y[k] + s * o;
        }
        from += length;
    }
}

void RackChorus::mixInto (const juce::dsp::AudioBlock<float>& out, int channels, int n, const BlockRamps& r) noexcept
{
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };
    const float* wet[2] = { wetBuffer.getReadPointer (0), wetBuffer.getReadPointer (1) };
    float* outL = out.getChannelPointer (0);
    float* outR = channels >= 2 ? out.getChannelPointer (1) : nullptr;
    alignas (16) std::array<float, 32> dryGain, wetGain;
    // The chunk size must match the 32-sample scratch array in mixGains, which is filled with the
    // same length.
    for (int from = 0; from < n; from += (int) dryGain.size())
    {
        const int length = std::min (n - from, (int) dryGain.size());
        mixGains (from, length, n, r, dryGain.data(), wetGain.data());
        for (int k = 0; k < length; ++k)
        {
            const int i = from + k;
            const float dl = finiteOr (dry[0][i], 0.0f);
            const float wl = finiteOr (wet[0][i], 0.0f);
            outL[i] = dryGain[(size_t) k] * dl + wetGain[(size_t) k] * wl;
        }
        if (outR != nullptr)
            for (int k = 0; k < length; ++k)
            {
                const int i = from + k;
                // A bad right sample borrows the left one before falling back to silence, so a
                // fault in one channel does not leave a gap there.
                const float dr = finiteOr (dry[1][i], finiteOr (dry[0][i], 0.0f));
                const float wr = finiteOr (wet[1][i], finiteOr (wet[0][i], 0.0f));
                outR[i] = dryGain[(size_t) k] * dr + wetGain[(size_t) k] * wr;
            }
    }
}

// The equal-power gains of samples [from, from + length) of a block of n, recomputed only
// where the mix amount moves.
void RackChorus::mixGains (int from, int length, int n, const BlockRamps& r, float* dryGain, float* wetGain) noexcept
{
    alignas (16) std::array<float, 32> amount;
    blockFractions (from, length, n, amount.data());
    int settled = 1;
    for (int k = 0; k < length; ++k)
    {
        const float t = amount[(size_t) k];
        // The three amounts multiply, so any one at 0 mutes the wet signal: a mix of 0.5 with
        // power halfway up and the position fade at 1 gives 0.25. The clamp keeps the product in
        // the range the gains are computed for.
        const float x = clampf (lerp (r.mix[0], r.mix[1], t) * lerp (r.power[0], r.power[1], t) * lerp (r.fade[0], r.fade[1], t), 0.0f, 1.0f);
        amount[(size_t) k] = x;
        settled &= (int) (x == equalPower.last);
    }
    // If the whole chunk sits at the amount the stored gains belong to, they are copied out as
    // they are. A single differing sample sends the chunk through follow in order, so the stored
    // gains end at its last sample, ready for the next chunk.
    if (settled != 0)
    {
        std::fill (dryGain, dryGain + length, equalPower.dry);
        std::fill (wetGain, wetGain + length, equalPower.wet);
        return;
    }
    for (int k = 0; k < length; ++k)
    {
        const float x = amount[(size_t) k];
        equalPower.follow (x);
        dryGain[k] = equalPower.dry;
        wetGain[k] = equalPower.wet;
    }
}
