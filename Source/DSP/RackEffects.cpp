/*
 * Feeds a delay, a chorus and a reverb, run one after the other on the same block.
 * updateParameters compares each snapshot with the was and previous members to find switch and
 * mode changes, then hands the units ramp targets, jump requests, holds and pending flags. process
 * afterwards runs the units that report themselves active, so a unit that was switched off keeps
 * running until its fade is done. prepare has to come before either of them, and updateParameters
 * should precede the process call that is to follow its settings.
 */
#include "DSP/RackEffects.h"

#include "DSP/ParameterSnapshot.h"
#include "DSP/RackRamps.h"
#include "DSP/SmoothingCompat.h"

#include <cmath>

using rack::clampf;
using rack::nearest;
using rack::setRampAt;

// A beat is a quarter note, so index 5 gives 1.0. An index of -3 gives 4.0 and 99 gives 0.125. The
// entries do not fall steadily (1.333333 comes before 1.5), so the table cannot be searched by
// length.
double delayDivisionBeats (int index) noexcept
{
    // "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T", "1/8D", "1/8", "1/8T", "1/16D", "1/16", "1/16T", "1/32"
    static constexpr double beats[14] = { 4.0, 3.0, 2.0, 1.333333, 1.5, 1.0, 0.666667, 0.75, 0.5, 0.333333, 0.375, 0.25, 0.166667, 0.125 };
    return beats[index < 0 ? 0 : (index > 13 ? 13 : index)];
}

// ---- Rack ---------------------------------------------------------------------------------

void RackEffects::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = spec.maximumBlockSize;
    delay.prepare (spec);
    reverb.prepare (spec);
    chorus.prepare (spec);
    // The tempo a synced delay uses until a valid one arrives.
    tempo = 120.0;
    previousDivision = 0;
    // Keeps the first update after prepare from counting as a division change, since that test
    // needs sync to have been on before.
    wasSynced = false;
}

// The was flags stay as they are, so a unit that is on across a reset is not taken for newly
// switched on by the next update.
void RackEffects::reset()
{
    delay.reset();
    reverb.reset();
    chorus.reset();
    tempo = 120.0;
}

void RackEffects::updateParameters (const ParameterSnapshot& s, const juce::dsp::ProcessSpec& spec, float smoothedTempoBpm) noexcept
{
    // The units are independent of each other: each reads its own fields and switch.
    const double fs = spec.sampleRate;
    updateReverb (s, fs);
    updateDelayTargets (s, fs, smoothedTempoBpm);
    updateDelaySwitch (s, fs);
    updateChorus (s);
}

void RackEffects::updateReverb (const ParameterSnapshot& s, double fs) noexcept
{
    // Whether the reverb had fully faded out, judged before this update retargets its power
    // ramp (a retarget starts the ramp, which would hide it).
    const bool fadedOut = reverb.power.getCurrentValue() <= 0.0001f && ! reverb.power.isSmoothing();

    const bool reverbOn = s.reverbRackOn;
    if (! reverbOn && wasReverbOn)
    {
        // Keeps the reverb active after the 30 ms power ramp has ended, until mainGain has also
        // reached zero over its 120 ms and the reverb resets itself.
        reverb.offPending = true;
        reverb.tailRunning = false;
        orv::setSmoothedTarget (reverb.mainGain, 0.0f);
    }
    const float tailAmount = clampf (s.reverbRackTail, 0.0f, 1.0f);
    orv::setSmoothedTarget (reverb.tail, tailAmount);
    orv::setSmoothedTarget (reverb.tailSend, std::pow (tailAmount, 0.95f));
    // A tail of 0.5 sends about 0.52 and returns about 0.41; a tail of 0 closes both, which lets
    // the tail core stop.
    orv::setSmoothedTarget (reverb.tailReturn, 0.88f * std::pow (tailAmount, 1.1f));
    const float predelay = clampf (s.reverbRackPredelay, 0.0f, 200.0f);
    reverb.predelayMs = predelay;
    orv::setSmoothedTarget (reverb.predelayMsRamp, predelay);
    orv::setSmoothedTarget (reverb.highPassHz, clampf (s.reverbRackHpf, 20.0f, 20000.0f));
    orv::setSmoothedTarget (reverb.lowPassHz, clampf (s.reverbRackLpf, 100.0f, 20000.0f));
    {
        // Decay curve: linear above 0.1, steeper below so the shortest settings stay usable.
        const float x = clampf (s.reverbRackDecay, 0.0f, 1.0f);
        // Both branches meet at 0.1. Below it a setting of 0.05 becomes 0.1 * 0.5^3.2, about
        // 0.011.
        const float curved = x > 0.1f ? x : (x <= 0.0f ? 0.0f : 0.1f * std::pow (x / 0.1f, 3.2f));
        orv::setSmoothedTarget (reverb.decay, curved);
    }
    orv::setSmoothedTarget (reverb.mix, clampf (s.reverbRackMix, 0.0f, 1.0f));
    orv::setSmoothedTarget (reverb.power, reverbOn ? 1.0f : 0.0f);
    if (reverbOn && ! wasReverbOn)
        startReverb (fs, predelay, fadedOut);
    if (reverbOn && s.hostStarted)
    {
        // At least 10 ms of dry output, 480 samples at 48 kHz; a longer predelay hold set just
        // above by startReverb is kept.
        reverb.holdSamples = std::max (reverb.holdSamples, (int) std::floor (0.01 * fs + 0.5));
        setRampAt (reverb.wetFade, 0.0f);
        orv::setSmoothedTarget (reverb.wetFade, 1.0f);
        setRampAt (reverb.send, 0.0f);
        orv::setSmoothedTarget (reverb.send, 1.0f);
    }
    wasReverbOn = reverbOn;
}

void RackEffects::startReverb (double fs, float predelay, bool fadedOut) noexcept
{
    reverb.offPending = false;
    orv::setSmoothedTarget (reverb.mainGain, 1.0f);
    // Read before it is cleared: the clean start below is only taken when no tail was sounding, as
    // the reset would cut it off.
    const bool tailWasRunning = reverb.tailRunning;
    reverb.tailRunning = false;
    if (! tailWasRunning && fadedOut)
    {
        // Fully faded out: start clean and hold the output dry for the predelay.
        reverb.reset();
        // A predelay of 22 ms at 48 kHz holds for 1056 samples.
        const double h = juce::jlimit (0.0, 0.21, (double) predelay / 1000.0);
        int hold = (int) std::floor (fs * h + 0.5);
        if (hold < 1)
            hold = 0;
        reverb.holdSamples = hold;
        // With a hold the wet signal starts at zero and the reverb raises it when the hold runs
        // out; without one it is open at once.
        setRampAt (reverb.wetFade, hold >= 1 ? 0.0f : 1.0f);
    }
    else
    {
        // Switched back on during the fade-out: the cores keep their sound and the power and main
        // gain ramps bring it back up.
        reverb.holdSamples = 0;
        setRampAt (reverb.wetFade, 1.0f);
    }
}

void RackEffects::updateDelayTargets (const ParameterSnapshot& s, double fs, float smoothedTempoBpm) noexcept
{
    double T = (double) s.delayRackTime;
    if (s.delayRackSync)
    {
        // An invalid tempo leaves the last good one in use instead of moving the delay time.
        const bool valid = smoothedTempoBpm > 1.0f && std::isfinite (smoothedTempoBpm);
        if (valid)
            tempo = (double) smoothedTempoBpm;
        else if (! (tempo > 1.0))
            tempo = 120.0;
        // At 120 BPM index 7 gives 500 ms * 0.75 = 375 ms.
        T = 60000.0 / tempo * delayDivisionBeats (s.delayRackDivision);
    }
    // Long divisions stop at the limit: a whole note at 100 BPM would be 2400 ms and becomes 2000
    // ms.
    T = juce::jlimit (20.0, 2000.0, T);
    orv::setSmoothedTarget (delay.timeMs, (float) T);
    orv::setSmoothedTarget (delay.mix, clampf (s.delayRackMix, 0.0f, 1.0f));
    orv::setSmoothedTarget (delay.feedback, clampf (s.delayRackFeedback, 0.0f, 1.5f));
    // Decibels to gain: -6 dB gives about 0.5, and -100 dB or less gives exactly zero.
    orv::setSmoothedTarget (delay.level, s.delayRackLevel > -100.0f ? std::pow (10.0f, 0.05f * s.delayRackLevel) : 0.0f);
    orv::setSmoothedTarget (delay.modDepth, clampf (s.delayRackModDepth, 0.0f, 1.0f));
    delay.synced = s.delayRackSync;

    const bool delayOn = s.delayRackOn;
    if (delayOn)
    {
        // Only a new division while sync stays on jumps. Tempo changes and turning sync on or off
        // just move the time ramp.
        if (s.delayRackSync && wasSynced && s.delayRackDivision != previousDivision)
        {
            delay.requestJump ((float) (T * fs / 1000.0), DelayJumpKind::division);
            delay.darkToneCounter = std::max (nearest (0.025 * fs), 1);
        }
        const bool modChanged = s.delayRackModMode != previousModulationType;
        const bool stereoChanged = s.delayRackStereoMode != previousStereoMode;
        if (modChanged)
        {
            // A mode change leaves the delay time alone, so the jump goes to the position already
            // aimed at.
            delay.requestJump (delay.targetPosition, DelayJumpKind::modulation);
            if (stereoChanged)
                delay.requestJump (delay.targetPosition, DelayJumpKind::stereo);
        }
        else if (stereoChanged)
        {
            delay.requestJump (delay.targetPosition, DelayJumpKind::stereo);
        }
    }
    // Stored even while the delay is off, so a mode changed meanwhile causes no jump at the next
    // switch-on.
    previousModulationType = s.delayRackModMode;
    previousStereoMode = s.delayRackStereoMode;
    previousDivision = s.delayRackDivision;
    wasSynced = s.delayRackSync;
}

void RackEffects::updateDelaySwitch (const ParameterSnapshot& s, double fs) noexcept
{
    const bool delayOn = s.delayRackOn;
    if (! delayOn && wasDelayOn)
        delay.offFadePending = true;
    delay.on = delayOn;

    const int switchOnHold = std::max (nearest (0.02 * fs), 1);
    if (delayOn && ! wasDelayOn)
    {
        // Cancels a fade-out still under way, then starts from cleared lines with power, feedback
        // and wet at zero for a 20 ms hold, 960 samples at 48 kHz.
        delay.offFadePending = false;
        delay.clearState();
        delay.holdSamples = switchOnHold;
        for (auto* r : { &delay.power, &delay.feedbackEnable, &delay.wetFade })
            setRampAt (*r, 0.0f);
        delay.firstWetPending = true;
    }
    if (delayOn && s.hostStarted)
    {
        // A transport start re-arms the echoes without clearing the lines.
        delay.offFadePending = false;
        delay.firstWetPending = true;
        delay.holdSamples = std::max (delay.holdSamples, switchOnHold);
        for (auto* r : { &delay.power, &delay.feedbackEnable, &delay.wetFade })
            setRampAt (*r, 0.0f);
    }
    if (! delayOn)
    {
        delay.holdSamples = 0;
        orv::setSmoothedTarget (delay.power, 0.0f);
    }
    else if (delay.holdSamples <= 0)
    {
        // Power is released only once the hold has run out; until then it stays where the
        // switch-on or transport start put it, at zero.
        orv::setSmoothedTarget (delay.power, 1.0f);
    }
    orv::setSmoothedTarget (delay.feedbackEnable, (! delayOn || delay.offFadePending || delay.holdSamples > 0) ? 0.0f : 1.0f);
    wasDelayOn = delayOn;
}

void RackEffects::updateChorus (const ParameterSnapshot& s) noexcept
{
    // Judged before the power ramp is retargeted, as for the reverb.
    const bool fadedOut = chorus.power.getCurrentValue() <= 0.0001f && ! chorus.power.isSmoothing();
    chorus.setControls (s.chorusRackRate, s.chorusRackDepth, s.chorusRackMix);

    const bool chorusOn = s.chorusRackOn;
    if (chorusOn)
    {
        chorus.onLatch = true;
        // While the chorus waits, its power is left alone; switching off below cancels the wait.
        if (! chorus.waiting && chorus.waitCounter < 1)
            orv::setSmoothedTarget (chorus.power, 1.0f);
    }
    else
    {
        chorus.onLatch = false;
        chorus.waiting = false;
        chorus.waitCounter = 0;
        orv::setSmoothedTarget (chorus.power, 0.0f);
    }

    updateChorusPosition (s.chorusRackPrePost);

    if (! chorusOn && wasChorusOn)
        chorus.offResetPending = true;
    if (chorusOn && ! wasChorusOn)
    {
        chorus.offResetPending = false;
        // A chorus still fading out keeps its state, because clearing it would cut the sound that
        // is left.
        if (fadedOut)
            chorus.reset();
        chorus.startWait();
    }
    if (chorusOn && s.hostStarted && chorus.mixSetting > 0.0001f)
    {
        chorus.offResetPending = false;
        chorus.startWait();
    }
    wasChorusOn = chorusOn;
}

// Moves the chorus before or after the reverb. On the first call and during a wait it moves at
// once; otherwise positionFade falls to zero first and process makes the switch.
void RackEffects::updateChorusPosition (bool post) noexcept
{
    auto switchAtOnce = [this, post]
    {
        chorus.position = chorus.pendingPosition = post;
        chorus.switchPending = false;
        chorus.restartCounter = 0;
        chorus.restartPending = false;
        setRampAt (chorus.positionFade, 1.0f);
    };
    if (! chorus.positionInitialised)
    {
        chorus.positionInitialised = true;
        switchAtOnce();
    }
    else if (! chorus.waiting && chorus.waitCounter < 1)
    {
        if (! chorus.switchPending)
        {
            if (post != chorus.position)
            {
                chorus.switchPending = true;
                chorus.pendingPosition = post;
                orv::setSmoothedTarget (chorus.positionFade, 0.0f);
            }
        }
        else
        {
            // The fade-out and the switch complete even if the switch went back meanwhile.
            chorus.pendingPosition = post;
        }
    }
    else
    {
        switchAtOnce();
    }
}

// Each unit works in place, so its output is the next one's input and a skipped unit leaves the
// audio untouched. A pending chorus move is applied before position is read, which keeps the order
// fixed for the whole block.
void RackEffects::process (const juce::dsp::ProcessContextReplacing<float>& context, const juce::dsp::ProcessSpec& spec,
                           const ParameterSnapshot& snapshot) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (chorus.switchPending && chorus.positionFade.getCurrentValue() <= 0.0001f && ! chorus.positionFade.isSmoothing())
        chorus.applyPendingPosition();

    const bool delayActive = delay.isActive();
    const bool reverbActive = reverb.isActive();
    const bool chorusActive = chorus.isActive();
    const bool post = chorus.position;

    if (delayActive)
        delay.process (context, spec.sampleRate, snapshot.delayRackModMode, snapshot.delayRackStereoMode);
    if (chorusActive && ! post)
        chorus.process (context);
    if (reverbActive)
        reverb.process (context, spec.sampleRate);
    if (chorusActive && post)
        chorus.process (context);
}
