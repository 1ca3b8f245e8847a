// The audio thread's path through the processor: splitting host buffers into prepared-size
// blocks, one block's stages, and the output stage with its meters. Nothing here locks or
// allocates.
#include "Processor/PluginProcessor.h"
#include "DSP/MathUtilities.h"
#include "DSP/SmoothingCompat.h"

#include <cmath>

namespace
{
// Most channels a split sub-block may refer to (a fixed pointer array, no allocation).
constexpr int maxSplitChannels = 64;
} // namespace

// Buffers longer than the prepared block size go through the core in slices that point into the
// host's own memory, so nothing is copied and the output is written in place. With 1200 samples
// and a prepared size of 512 the slices are 512, 512 and 176 long.
void OrvVixAmpAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    const int blockSize = preparedBlockSize;

    // Without a prepared size there is nothing to split by, so the buffer goes on whole; the core
    // then decides by the sample rate whether it can process at all.
    if (blockSize <= 0 || n <= blockSize)
    {
        processBlockCore (buffer, midi, n);
        return;
    }

    const int numChannels = buffer.getNumChannels();
    if (numChannels <= 0)
        return;
    // The pointer array below has room for a fixed number of channels, so a wider buffer is
    // silenced instead of writing past its end.
    if (numChannels > maxSplitChannels)
    {
        buffer.clear();
        return;
    }

    float* channels[maxSplitChannels];
    for (int offset = 0; offset < n; offset += blockSize)
    {
        const int length = juce::jmin (n - offset, blockSize);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = buffer.getWritePointer (ch) + offset;
        juce::AudioBuffer<float> view (channels, numChannels, length);
        // Only the first slice carries the host buffer's length. The later ones get 0, which keeps
        // flag handling and the tempo glide to one run per host buffer.
        processBlockCore (view, midi, offset == 0 ? n : 0);
    }
}

// Runs one block in a fixed order: input scrub, control step, input meter, amp and rack path,
// output stage. The control step comes before the audio because the chains and the rack read the
// snapshot it fills.
void OrvVixAmpAudioProcessor::processBlockCore (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int hostBufferLength) noexcept
{
    // Decaying filter and tail values can turn into denormals, which are very slow to compute
    // with; they are flushed to zero until this function returns.
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (onBlockCoreForTest)
        onBlockCoreForTest (n, hostBufferLength);

    const double fs = preparedSampleRate;
    // With no sample rate prepared the block is cleared, so the host hears silence and not its own
    // unprocessed input.
    if (fs <= 0.0)
    {
        buffer.clear();
        return;
    }

    // An empty host buffer also arrives with length 0 and so counts as not first: it takes no
    // change flags, which wait for the next buffer that has samples.
    const bool first = hostBufferLength > 0;
    // The layout may name more channels than the buffer carries, so both counts are capped to keep
    // the channel accesses below in range.
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    takeHostInput (buffer, ins, outs, n);

    bool rackPushed = false;
    runControlStep (first, hostBufferLength, n, rackPushed);

    // The meter reads the buffer before the chain has run, so the input gain is added as a dB
    // offset to the level shown.
    const float inputGainDb = direct.inputGain != nullptr ? direct.inputGain->load (std::memory_order_relaxed) : 0.0f;
    updateMeters (inputPeakLevel, inputMeterLevel, buffer, getSampleRate(), n, inputGainDb);

    // A rack that has been switched off still counts as active while one of its units is, so its
    // remaining sound can run out.
    const bool rackActive = snapshot.delayRackOn || snapshot.reverbRackOn || snapshot.chorusRackOn || rack.anyUnitActive();
    // An active rack gets its current knob values once per host buffer even when no change flag
    // was raised, unless the control step has already dealt with them.
    if (first && rackActive && ! rackPushed)
    {
        updateRackParameters();
        rack.updateParameters (snapshot, rackSpec, rackTempoBpm);
    }

    auto on = [] (std::atomic<float>* p) { return p != nullptr && p->load (std::memory_order_relaxed) > 0.5f; };
    const bool stereoChoice = on (direct.monoStereoMode);
    const bool unmudOn = unmudLeft.settings.amount > 0.5f; // as updateUnmudSettings read it for this block

    cabEq.updateBypassTarget();

    // Two separate chains need two inputs, two outputs and the stereo choice off. The other cases
    // take the mono path: with two inputs and one output, for instance, it uses channel 0 alone,
    // since summing also needs two outputs.
    const bool dualMono = ins >= 2 && outs >= 2 && ! stereoChoice;
    if (dualMono)
        processDualMonoPath (buffer, n, unmudOn, rackActive);
    else
        processMonoPath (buffer, n, ins >= 2 && outs >= 2 && stereoChoice, outs, unmudOn, rackActive);

    runOutputStage (buffer, outs, n, dualMono);
    // serviceAndDecayMeters compares this count between its ticks to tell whether audio is still
    // running.
    processedSampleCount.fetch_add ((juce::uint64) n);

    if (anyCabEngineHasPendingWork())
        poller.trigger();
}

void OrvVixAmpAudioProcessor::takeHostInput (juce::AudioBuffer<float>& buffer, int ins, int outs, int n) noexcept
{
    // One non-finite host sample would otherwise poison the input filters and the gate
    // detector until the next reset.
    for (int ch = 0; ch < ins; ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            d[i] = orv::math::finiteOr (d[i], 0.0f);
    }

    // The tuner is fed after the scrub and before any processing, so it gets finite samples of the
    // plain input.
    feedTuner (buffer, 0, n);

    // Output channels without an input can hold anything the host left there. With one input and
    // two outputs, channel 1 is cleared here.
    for (int ch = ins; ch < outs; ++ch)
        buffer.clear (ch, 0, n);
}

// One chain on channel 0, or on the mean of both channels when the stereo choice sums them.
void OrvVixAmpAudioProcessor::processMonoPath (juce::AudioBuffer<float>& buffer, int n, bool sumInputs, int outs,
                                               bool unmudOn, bool rackActive) noexcept
{
    float* mono = monoBuffer.getWritePointer (0);
    if (sumInputs)
    {
        // Half of each side keeps the sum in range: two full-scale channels that agree give 0.5 +
        // 0.5 = 1.0, the same level as either alone.
        juce::FloatVectorOperations::copyWithMultiply (mono, buffer.getReadPointer (0), 0.5f, n);
        juce::FloatVectorOperations::addWithMultiply (mono, buffer.getReadPointer (1), 0.5f, n);
    }
    else
    {
        juce::FloatVectorOperations::copy (mono, buffer.getReadPointer (0), n);
    }

    juce::dsp::AudioBlock<float> monoBlock (monoBuffer);
    // The chain must see only this block's n samples, as the work buffer can be longer than a
    // short last slice.
    auto monoPart = monoBlock.getSubBlock (0, (size_t) n);
    leftChain.process (juce::dsp::ProcessContextReplacing<float> (monoPart), snapshot);
    cabEq.process (monoBuffer, n, 1);
    // The unit keeps running after its switch goes off until it reports itself inactive, so the
    // switch does not cut it short.
    if (unmudOn || unmudLeft.isActive())
        processUnmud (n, unmudLeft, mono);

    // The rack branch applies the output gain itself, after the rack, so it has to return before
    // the mono gain below would apply it again.
    if (rackActive)
    {
        processMonoRack (buffer, n, outs);
        return;
    }
    outputGainMono.process (juce::dsp::ProcessContextReplacing<float> (monoPart));
    for (int ch = 0; ch < juce::jmin (outs, 2); ++ch)
        buffer.copyFrom (ch, 0, monoBuffer, 0, 0, n);
}

// The rack makes the mono signal stereo; a one-output layout takes the mean of its sides.
void OrvVixAmpAudioProcessor::processMonoRack (juce::AudioBuffer<float>& buffer, int n, int outs) noexcept
{
    stereoBuffer.copyFrom (0, 0, monoBuffer, 0, 0, n);
    stereoBuffer.copyFrom (1, 0, monoBuffer, 0, 0, n);
    juce::dsp::AudioBlock<float> stereoBlock (stereoBuffer);
    auto stereoPart = stereoBlock.getSubBlock (0, (size_t) n);
    rack.process (juce::dsp::ProcessContextReplacing<float> (stereoPart), rackSpec, snapshot);

    // With one output the sides are averaged first and then take the mono gain. Just one of the
    // two gain objects runs in a block, which is why both are given the same target.
    if (outs < 2)
    {
        float* sum = sumBuffer.getWritePointer (0);
        juce::FloatVectorOperations::copyWithMultiply (sum, stereoBuffer.getReadPointer (0), 0.5f, n);
        juce::FloatVectorOperations::addWithMultiply (sum, stereoBuffer.getReadPointer (1), 0.5f, n);
        juce::dsp::AudioBlock<float> sumBlock (sumBuffer);
        auto sumPart = sumBlock.getSubBlock (0, (size_t) n);
        outputGainMono.process (juce::dsp::ProcessContextReplacing<float> (sumPart));
        buffer.copyFrom (0, 0, sumBuffer, 0, 0, n);
    }
    else
    {
        outputGainStereo.process (juce::dsp::ProcessContextReplacing<float> (stereoPart));
        buffer.copyFrom (0, 0, stereoBuffer, 0, 0, n);
        buffer.copyFrom (1, 0, stereoBuffer, 1, 0, n);
    }
}

// The two chains in place on the host's two channels, together.
void OrvVixAmpAudioProcessor::processDualMonoPath (juce::AudioBuffer<float>& buffer, int n, bool unmudOn,
                                                   bool rackActive) noexcept
{
    juce::dsp::AudioBlock<float> hostBlock (buffer);
    auto hostPart = hostBlock.getSubBlock (0, (size_t) n);
    auto left = hostPart.getSingleChannelBlock (0);
    auto right = hostPart.getSingleChannelBlock (1);
    // Both chains read the same snapshot, so the two channels have identical settings within a
    // block.
    AmpChannelChain::processPair (leftChain, rightChain, juce::dsp::ProcessContextReplacing<float> (left),
                                  juce::dsp::ProcessContextReplacing<float> (right), snapshot);
    cabEq.process (buffer, n, 2);
    // If either unit is still active both are run, so left and right pass through the same stages
    // in every block.
    if (unmudOn || unmudLeft.isActive() || unmudRight.isActive())
    {
        processUnmud (n, unmudLeft, buffer.getWritePointer (0));
        processUnmud (n, unmudRight, buffer.getWritePointer (1));
    }
    auto stereoPart = hostPart.getSubsetChannelBlock (0, 2);
    if (rackActive)
        rack.process (juce::dsp::ProcessContextReplacing<float> (stereoPart), rackSpec, snapshot);
    outputGainStereo.process (juce::dsp::ProcessContextReplacing<float> (stereoPart));
}

// Brings the snapshot up to date before the audio runs. Unmud settings and cab delays are read for
// every slice; the change flags, the tempo and the rack push are handled on the first slice only.
// On return rackPushed tells the caller whether the rack still needs its parameters for this host
// buffer.
void OrvVixAmpAudioProcessor::runControlStep (bool first, int hostBufferLength, int n, bool& rackPushed) noexcept
{
    updateUnmudSettings();

    bool ampHighPassFlag = false, cabRoomFlag = false, rackFlag = false, countdownTick = false, fullRefresh = false;
    if (first)
    {
        // Each flag is taken in its own statement. Joined in a single || expression, the first
        // raised flag would skip the calls after it and leave their flags up for the next buffer.
        const bool other = takeChangeFlag (ChangeFlag::other);
        ampHighPassFlag = takeChangeFlag (ChangeFlag::ampHighPass);
        const bool tone = takeChangeFlag (ChangeFlag::tone);
        const bool presenceDepth = takeChangeFlag (ChangeFlag::presenceDepth);
        cabRoomFlag = takeChangeFlag (ChangeFlag::cabRoom);
        rackFlag = takeChangeFlag (ChangeFlag::rack);
        // The countdown is armed after a state restore; its ticks force both a full refresh and a
        // rack push without any flag being raised.
        countdownTick = takeRebuildCountdownTick();
        fullRefresh = other || tone || presenceDepth || cabRoomFlag || countdownTick;
    }

    // A full refresh takes the place of the narrower rack read, so the two are alternatives and
    // not steps.
    if (first && fullRefresh)
        refreshSnapshot (cabRoomFlag);
    else if (first && rackFlag)
        updateRackParameters();

    // Cab delays follow their knobs on every block.
    if (direct.cab1Delay != nullptr)
        snapshot.cab1Delay = juce::jlimit (0.0f, 2.0f, direct.cab1Delay->load (std::memory_order_relaxed));
    // A missing pointer leaves the snapshot's delay as it was; a present one is held to 0 to 2, so
    // 2.7 is used as 2.0.
    if (direct.cab2Delay != nullptr)
        snapshot.cab2Delay = juce::jlimit (0.0f, 2.0f, direct.cab2Delay->load (std::memory_order_relaxed));

    // Later slices stop here because their flags were not taken and the tempo has already been
    // advanced for the whole host buffer.
    if (! first)
        return;

    // When only this switch changed, a single value is read for the channel the snapshot has
    // selected, which spares the full refresh. A missing parameter counts as off.
    if (ampHighPassFlag && ! fullRefresh)
    {
        auto* p = snapshot.channel2Selected ? direct.ampCh2HPF : direct.ampCh1HPF;
        snapshot.ampHighPass = p != nullptr && p->load (std::memory_order_relaxed) > 0.5f;
    }

    // The tempo has to be followed before the push below so that the rack receives the new value.
    // With the rack flag set no push is made from inside, as the one below would only repeat it.
    if (snapshot.delayRackOn && snapshot.delayRackSync)
        followHostTempo (hostBufferLength > 0 ? hostBufferLength : n, ! fullRefresh && ! rackFlag, rackPushed);

    if (rackFlag || countdownTick)
    {
        rack.updateParameters (snapshot, rackSpec, rackTempoBpm);
        rackPushed = true;
    }

    // A full refresh or the rack flag count as handled for the still-ringing rack's pushes.
    if (rackFlag || fullRefresh)
        rackPushed = true;
}

// The whole snapshot read again and handed to the chains; the cab slots take their IRs again
// when asked to or when a cab index moved.
void OrvVixAmpAudioProcessor::refreshSnapshot (bool reselectCabs) noexcept
{
    // Both indices are kept from before the read, since readParameterSnapshot overwrites them and
    // the move could not be seen afterwards.
    const int previousCab1 = snapshot.cab1Index;
    const int previousCab2 = snapshot.cab2Index;
    readParameterSnapshot();
    leftChain.syncToSnapshot (snapshot, preparedSampleRate);
    rightChain.syncToSnapshot (snapshot, preparedSampleRate);
    if (reselectCabs || snapshot.cab1Index != previousCab1 || snapshot.cab2Index != previousCab2)
    {
        leftChain.selectFactoryIrs (snapshot.cab1Index, snapshot.cab2Index);
        rightChain.selectFactoryIrs (snapshot.cab1Index, snapshot.cab2Index);
        poller.trigger();
    }
    updateOutputGainRamps();
}

// The delay's tempo in sync mode: the host's, glided over 0.3 s, advanced by the host buffer.
void OrvVixAmpAudioProcessor::followHostTempo (int length, bool pushToRack, bool& rackPushed) noexcept
{
    // The play head, its position and the tempo can each be absent. In that case, or when the
    // tempo is not finite or not above 1, the last good one stays in use.
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm())
            {
                const float tempo = (float) *bpm;
                if (tempo > 1.0f && std::isfinite (tempo))
                    hostTempoBpm = tempo;
            }

    // Until the host has reported a usable tempo the delay runs at 120.
    const float target = hostTempoBpm > 1.0f ? hostTempoBpm : 120.0f;
    if (! tempoRampReady)
    {
        const double rate = preparedSampleRate > 0.0 ? preparedSampleRate : 44100.0;
        // The glide length is counted in samples: at 48000 Hz it is 14400 steps. The first call
        // starts right on the target, so there is no glide up from an arbitrary value.
        tempoRamp.reset ((int) std::floor (rate * 0.3));
        tempoRamp.setCurrentAndTargetValue (target);
        tempoRampReady = true;
    }
    else
    {
        orv::setSmoothedTarget (tempoRamp, target); // an unchanged tempo leaves a running glide alone
    }

    float value = tempoRamp.getCurrentValue();
    if (length > 0)
    {
        // The ramp moves by the length of the host buffer but the value after its first step is
        // used: for 512 samples that is one step plus 511 skipped. The glide thus lasts the same
        // time whatever the buffer size.
        value = tempoRamp.getNextValue();
        tempoRamp.skip (length - 1);
    }
    snapshot.tempoBpm = value;
    rackTempoBpm = value;

    if (pushToRack)
    {
        rack.updateParameters (snapshot, rackSpec, rackTempoBpm);
        rackPushed = true;
    }
}

// Gives both units the same settings. It runs ahead of the audio in every slice because
// processBlockCore decides from the amount set here whether the units are needed.
void OrvVixAmpAudioProcessor::updateUnmudSettings() noexcept
{
    const float threshold = direct.unmudThresh != nullptr
                                ? juce::jlimit (-24.0f, 0.0f, direct.unmudThresh->load (std::memory_order_relaxed))
                                : -6.0f;
    const bool on = direct.unmudOn != nullptr && direct.unmudOn->load (std::memory_order_relaxed) > 0.5f;
    for (auto* unit : { &unmudLeft, &unmudRight })
    {
        // Clamping does not remove a NaN, as every comparison with it is false, so finiteness is
        // tested after the clamp.
        unit->settings.thresholdDb = std::isfinite (threshold) ? threshold : -6.0f;
        unit->settings.rangeDb = 12.0f;
        unit->settings.amount = on ? 1.0f : 0.0f;
        unit->settings.link = 0.0f;
    }
}

// Fills only the rack and tab-bypass part of the snapshot; the rack itself hears of it when
// rack.updateParameters is called with that snapshot. The array positions are tied to the layout
// order of the parameters, so reordering a group there means changing the indices here.
void OrvVixAmpAudioProcessor::updateRackParameters() noexcept
{
    // Direct reads without a finiteness test would let a NaN knob reach the reverb's filters;
    // a non-finite value takes the parameter's default like a missing one.
    auto value = [] (std::atomic<float>* p, float fallback) { return readRawValue (p, fallback); };
    auto on = [&value] (std::atomic<float>* p) { return value (p, 0.0f) > 0.5f; };

    // Layout order of the groups: delay, reverb, chorus.
    const auto& d = direct.delay;
    snapshot.delayRackSync = on (d[0]);
    snapshot.delayRackTime = value (d[1], 250.0f);
    snapshot.delayRackFeedback = value (d[2], 0.5f);
    snapshot.delayRackModMode = on (d[3]);
    snapshot.delayRackModDepth = value (d[4], 0.5f);
    // Stereo mode is refused in a layout with one input and one output, whatever the knob says.
    snapshot.delayRackStereoMode = on (d[5]) && ! (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1);
    snapshot.delayRackMix = value (d[6], 0.25f);
    snapshot.delayRackLevel = value (d[7], 0.0f);
    snapshot.delayRackOn = on (d[8]);
    // The choice is stored as a float and rounded to the nearest index; a plain cast would turn
    // 4.9999 into 4.
    snapshot.delayRackDivision = (int) std::nearbyint (value (d[9], 5.0f));

    const auto& r = direct.reverb;
    snapshot.reverbRackPredelay = value (r[0], 22.0f);
    snapshot.reverbRackDecay = value (r[1], 0.5f);
    snapshot.reverbRackTail = value (r[2], 0.0f);
    snapshot.reverbRackHpf = value (r[3], 50.0f);
    snapshot.reverbRackLpf = value (r[4], 6000.0f);
    snapshot.reverbRackMix = value (r[5], 0.25f);
    snapshot.reverbRackOn = on (r[6]);

    const auto& c = direct.chorus;
    snapshot.chorusRackRate = value (c[0], 0.15f);
    snapshot.chorusRackDepth = value (c[1], 0.25f);
    snapshot.chorusRackMix = value (c[2], 0.5f);
    snapshot.chorusRackPrePost = on (c[3]);
    snapshot.chorusRackOn = on (c[4]);

    snapshot.tabBypassPedals = on (direct.tabBypassPedals);
    snapshot.tabBypassAmp = on (direct.tabBypassAmp);
    snapshot.tabBypassCab = on (direct.tabBypassCab);
    snapshot.tabBypassSfx = on (direct.tabBypassSfx);
    if (snapshot.tabBypassCab)
        snapshot.cabBypass = true;
    // This has to follow the reads above, which would otherwise switch the three units on again.
    if (snapshot.tabBypassSfx)
        snapshot.delayRackOn = snapshot.reverbRackOn = snapshot.chorusRackOn = false;
}

void OrvVixAmpAudioProcessor::processUnmud (int n, UnmudProcessor& unit, float* channel) noexcept
{
    float* channels[1] = { channel };
    juce::AudioBuffer<float> view (channels, 1, n);
    unit.process (view);
}

// The right chain is asked even if only the left is processing, because refreshSnapshot selects
// IRs on both.
bool OrvVixAmpAudioProcessor::anyCabEngineHasPendingWork() const noexcept
{
    return leftChain.hasPendingCabWork() || rightChain.hasPendingCabWork();
}

// Works through the commands waiting in the cab engines. serviceAndDecayMeters calls it on each
// tick before looking at the sample count, so a cab change is also served while no audio runs.
void OrvVixAmpAudioProcessor::serviceCabEngines()
{
    // Left slot 1, left slot 2, right slot 1, right slot 2.
    for (int chainIndex : { 0, 1 })
        for (int slot : { 1, 2 })
        {
            if (onCabServiceForTest)
                onCabServiceForTest (chainIndex, slot);
            getChain (chainIndex).getCabEngine (slot).serviceCommands();
        }
}

// ---- Output stage -------------------------------------------------------------------------

void OrvVixAmpAudioProcessor::runOutputStage (juce::AudioBuffer<float>& buffer, int outs, int n, bool dualMono) noexcept
{
    // The scrub leaves a scrubbed block as it is, so it runs again only after a stage that
    // changed the samples.
    scrubBlock (buffer, outs, n);
    // The limiter stage returns true when it may have changed samples, which is what calls for the
    // second scrub.
    if (applySafetyLimiterStage (buffer, outs, n))
        scrubBlock (buffer, outs, n);
    const bool unmudOn = direct.unmudOn != nullptr && direct.unmudOn->load (std::memory_order_relaxed) > 0.5f;
    updateUnmudActivity (n, dualMono, unmudOn);
    if (applyTunerMuteRamp (buffer, outs, n))
        scrubBlock (buffer, outs, n);
    // Metering comes last, so the output meter shows what leaves the plugin and falls when the
    // tuner mutes it.
    updateMeters (outputPeakLevel, outputMeterLevel, buffer, getSampleRate(), n, 0.0f);
}

// Examples: 0.5 passes unchanged, 6 becomes 4, -5 becomes -4, while 40, an infinity and a NaN all
// become 0.
void OrvVixAmpAudioProcessor::scrubBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const int channels = juce::jmin (buffer.getNumChannels(), numChannels);
    const int samples = juce::jmin (buffer.getNumSamples(), numSamples);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < samples; ++i)
        {
            // Non-finite or beyond 32: silence; else held to +-4. Every test runs on every
            // sample, with no early exit, so that the loop vectorises.
            const float x = d[i];
            // x - x is 0 for a finite value and NaN for an infinity or a NaN, so one comparison
            // catches both. The single & evaluates both sides without a branch.
            const bool keep = (x - x == 0.0f) & (std::abs (x) <= 32.0f);
            float held = x < -4.0f ? -4.0f : x;
            held = 4.0f < held ? 4.0f : held;
            d[i] = keep ? held : 0.0f;
        }
    }
}

// Each channel has its own gain, which falls at once to what a peak needs and recovers slowly. The
// gain is stored between blocks, so a release carries on across block borders.
void OrvVixAmpAudioProcessor::applySafetyLimiter (int numChannels, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // -0.01 dBFS ceiling, -0.003 dBFS hard clip; instant attack, 0.15 s release.
    static const float ceiling = std::pow (10.0f, -0.0005f);
    static const float clip = std::pow (10.0f, -0.00015f);

    // The stored gains also bound the channel count; channels beyond them are left as they are.
    const int channels = juce::jmin (numChannels, buffer.getNumChannels(), (int) limiterGains.size());
    const int samples = juce::jmin (numSamples, buffer.getNumSamples());
    for (int c = 0; c < channels; ++c)
    {
        float g = limiterGains[(size_t) c];
        auto* d = buffer.getWritePointer (c);
        for (int i = 0; i < samples; ++i)
        {
            float x = d[i];
            // A non-finite sample is silenced and the gain returns to 1, as it must not enter the
            // gain that later samples depend on.
            if (! std::isfinite (x))
            {
                g = 1.0f;
                d[i] = 0.0f;
                continue;
            }
            x = juce::jlimit (-32.0f, 32.0f, x);
            const float ax = std::abs (x);
            float wanted = 1.0f;
            if (ax > ceiling && ax > 1.0e-12f)
            {
                // A sample of 2.0 wants a gain of about 0.4994, which brings it to the ceiling of
                // about 0.9988.
                wanted = ceiling / ax;
                if (! std::isfinite (wanted))
                    wanted = 1.0f;
            }
            // While recovering, the gain approaches the wanted value from below and so does not
            // lift the sample over the ceiling; the clip further down is a last hold.
            if (g > wanted)
                g = wanted;
            else
                g = limiterRelease * g + (1.0f - limiterRelease) * wanted;
            if (! std::isfinite (g))
                g = 1.0f;
            d[i] = juce::jlimit (-clip, clip, x * g);
        }
        limiterGains[(size_t) c] = g;
    }
}

// Fades the limiter in or out over 23 ms when safe mode changes. The result is false only if the
// samples were left alone, so the caller knows whether to scrub again. The first call after a
// reset of the ready flag starts settled, without a fade.
bool OrvVixAmpAudioProcessor::applySafetyLimiterStage (juce::AudioBuffer<float>& buffer, int outs, int n) noexcept
{
    const float target = snapshot.safeMode ? 1.0f : 0.0f;
    if (! limiterMixReady)
    {
        limiterMix.reset ((int) std::floor (preparedSampleRate * 0.023));
        limiterMix.setCurrentAndTargetValue (target);
        limiterMixReady = true;
    }
    orv::setSmoothedTarget (limiterMix, target);

    // With the limiter fully off the gains go back to 1, so switching it on later does not begin
    // with an old reduction.
    auto resetGains = [this] { std::fill (limiterGains.begin(), limiterGains.end(), 1.0f); };

    // Layouts with more than two outputs switch at once without a crossfade; their ramp is still
    // advanced by the block so that it reaches its end.
    if (! limiterMix.isSmoothing() || outs > 2)
    {
        const bool limits = limiterMix.getTargetValue() > 0.5f;
        if (limits)
            applySafetyLimiter (outs, buffer, n);
        else
            resetGains();
        if (limiterMix.isSmoothing())
            limiterMix.skip (n);
        return limits;
    }

    // Crossfade between the unlimited copy and the limited block.
    auto& dry = outs == 1 ? sumBuffer : stereoBuffer;
    // The borrowed work buffer is free by now, since the processing paths have already copied
    // their results into the host buffer.
    const int channels = juce::jmin (outs, dry.getNumChannels(), buffer.getNumChannels());
    const int samples = juce::jmin (n, dry.getNumSamples());
    // The dry copy must be made before the limiter runs, because the limiter overwrites the buffer
    // in place.
    for (int ch = 0; ch < channels; ++ch)
        dry.copyFrom (ch, 0, buffer, ch, 0, samples);

    applySafetyLimiter (outs, buffer, n);

    for (int i = 0; i < samples; ++i)
    {
        // One ramp step serves all channels of a sample; stepping inside the channel loop would
        // halve the fade time in stereo and set the sides apart.
        const float f = limiterMix.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            const float d = dry.getSample (ch, i);
            // At f = 0 this is the dry sample and at 1 the limited one: 2.0 dry, 0.9988 limited
            // and f = 0.25 give about 1.75.
            buffer.setSample (ch, i, d + (buffer.getSample (ch, i) - d) * f);
        }
    }
    return true;
}

// Returns false only at settled unity gain, where the samples are untouched. The ramp starts at 1,
// so even a mute that is already set on the first call fades out over 30 ms.
bool OrvVixAmpAudioProcessor::applyTunerMuteRamp (juce::AudioBuffer<float>& buffer, int outs, int n) noexcept
{
    if (! tunerMuteGainReady)
    {
        tunerMuteGain.reset ((int) std::floor (preparedSampleRate * 0.03));
        tunerMuteGain.setCurrentAndTargetValue (1.0f);
        tunerMuteGainReady = true;
    }
    // The mute counts only while the tuner runs, so stopping the tuner brings the sound back
    // without clearing the mute choice.
    const bool mute = tunerRunning.load() && tunerMuted.load();
    orv::setSmoothedTarget (tunerMuteGain, mute ? 0.0f : 1.0f);

    const int channels = juce::jmin (outs, buffer.getNumChannels());
    if (! tunerMuteGain.isSmoothing())
    {
        if (tunerMuteGain.getTargetValue() > 0.5f)
            return false; // unity
        for (int ch = 0; ch < channels; ++ch)
            buffer.clear (ch, 0, n);
        return true;
    }

    for (int i = 0; i < n; ++i)
    {
        float g = tunerMuteGain.getNextValue();
        // Values this near to 1 are taken as exactly 1, so rounding in the ramp does not alter the
        // last samples.
        if (g >= 0.9999f)
            g = 1.0f;
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, buffer.getSample (ch, i) * g);
    }
    return true;
}

// Turns the deeper of the two gain reductions into a 0 to 1 activity reading. With unmud off the
// reduction counts as 0, and the reading fades out instead of dropping.
void OrvVixAmpAudioProcessor::updateUnmudActivity (int n, bool includeRightUnit, bool unmudOn) noexcept
{
    // -1000 stands for a unit that is not in use; the strict comparison below turns it into no
    // reduction.
    const float readings[2] = { unmudLeft.meterGainDb, includeRightUnit ? unmudRight.meterGainDb : -1000.0f };

    float r = 0.0f;
    if (unmudOn)
        for (float reading : readings)
        {
            const float v = std::isfinite (reading) ? reading : 0.0f;
            const float cut = (v < -0.001f && v > -1000.0f) ? -v : 0.0f;
            r = juce::jmax (r, cut);
        }

    // Cuts up to 0.5 dB show nothing. A 6 dB cut gives 0.55 + 0.45 * 5.5 / 5.5 = 1.0, and 12 dB
    // about 1.49, which is clamped only when published.
    const float t = r > 0.5f ? 0.55f + 0.45f * (juce::jmin (r, 12.0f) - 0.5f) / 5.5f : 0.0f;
    const double rate = getSampleRate();
    const double dt = rate > 1.0 ? (double) n / rate : 0.0;
    float smoothed = unmudActivitySmoothed.load (std::memory_order_relaxed);
    // The reading rises with an 8 ms time constant and falls with 90 ms. For a 10 ms block the old
    // value keeps about 29 % on the way up and 89 % on the way down.
    const float coefficient = (float) std::exp (-dt / (t > smoothed ? 0.008 : 0.09));
    smoothed = coefficient * smoothed + (1.0f - coefficient) * t;
    unmudActivitySmoothed.store (smoothed, std::memory_order_relaxed);
    unmudActivity.store (juce::jlimit (0.0f, 1.0f, smoothed), std::memory_order_relaxed);
}

// Keeps a peak that jumps up at once and falls with a 0.1 s time constant, worked out from the
// block's length so that slicing does not change the speed. The held peak stays free of offsetDb,
// which enters only the published level.
void OrvVixAmpAudioProcessor::updateMeters (std::atomic<float>& heldPeak, std::atomic<float>& meterLevel,
                                            const juce::AudioBuffer<float>& buffer, double sampleRate, int n,
                                            float offsetDb) noexcept
{
    float peak = 0.0f;
    const int samples = juce::jmin (n, buffer.getNumSamples());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, samples));

    const double seconds = sampleRate > 1.0 ? (double) n / sampleRate : 0.0;
    const float coefficient = (float) std::exp (-seconds / 0.1);
    const float held = heldPeak.load (std::memory_order_relaxed);
    if (peak < held)
        peak = (1.0f - coefficient) * peak + held * coefficient;
    heldPeak.store (peak, std::memory_order_relaxed);

    // The floor keeps a silent block away from log10 (0). The scale then maps -60 to 0 dB onto 0
    // to 1, so -15 dB reads 0.75.
    const float levelDb = 20.0f * std::log10 (juce::jmax (peak, 1.0e-7f)) + offsetDb;
    meterLevel.store (levelDb < -60.0f ? 0.0f : (juce::jmin (levelDb, 0.0f) + 60.0f) / 60.0f, std::memory_order_relaxed);
}

float OrvVixAmpAudioProcessor::meterLevelFromPeak (float peak) noexcept
{
    const float db = juce::jlimit (-60.0f, 0.0f, 20.0f * std::log10 (juce::jmax (peak, 1.0e-7f)));
    return (db + 60.0f) / 60.0f;
}

// Does the periodic work outside the audio path: it serves the cab engines, then lets the meters
// fall if no samples have been processed since the last tick. While audio runs, updateMeters
// handles the fall itself.
void OrvVixAmpAudioProcessor::serviceAndDecayMeters()
{
    const auto count = processedSampleCount.load();
    const auto previous = lastSeenSampleCount;
    lastSeenSampleCount = count;

    serviceCabEngines();

    if (count != previous)
    {
        idleTickCount = 0;
        return;
    }

    // One tick without new samples may simply lie between two host buffers, so the decay starts at
    // the second in a row.
    if (++idleTickCount < 2)
        return;

    // Each idle tick leaves about 87.5 % of the value.
    const float factor = std::exp (-2.0f / 15.0f);
    auto scale = [factor] (std::atomic<float>& v) { v.store (v.load (std::memory_order_relaxed) * factor, std::memory_order_relaxed); };
    scale (inputPeakLevel);
    scale (outputPeakLevel);
    scale (unmudActivitySmoothed);
    inputMeterLevel.store (meterLevelFromPeak (inputPeakLevel.load()), std::memory_order_relaxed);
    outputMeterLevel.store (meterLevelFromPeak (outputPeakLevel.load()), std::memory_order_relaxed);
    unmudActivity.store (juce::jlimit (0.0f, 1.0f, unmudActivitySmoothed.load()), std::memory_order_relaxed);

    // Repeated scaling approaches zero only slowly, so once both peaks are under 1.0e-5 (-100 dB)
    // all readings are set to exactly 0.
    if (inputPeakLevel.load() < 1.0e-5f && outputPeakLevel.load() < 1.0e-5f)
        for (auto* v : { &inputPeakLevel, &outputPeakLevel, &inputMeterLevel, &outputMeterLevel, &unmudActivity,
                         &unmudActivitySmoothed })
            v->store (0.0f, std::memory_order_relaxed);
}

void OrvVixAmpAudioProcessor::updateOutputGainRamps() noexcept
{
    // An output gain of -100 dB or less means full silence, not a very small factor; -6 dB gives
    // about 0.501.
    const float gain = snapshot.outputGain > -100.0f ? std::pow (10.0f, snapshot.outputGain * 0.05f) : 0.0f;
    outputGainStereo.setGainLinear (gain);
    outputGainMono.setGainLinear (gain);
}
