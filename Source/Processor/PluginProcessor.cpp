/*
 * Builds, prepares and tears down one plug-in instance, and carries parameter edits to the audio
 * and message threads. An edit enters through parameterChanged, which raises a change flag, posts
 * cab work if a cab index moved, and updates the preset's modified bit. Signal settings are
 * gathered into the snapshot by readParameterSnapshot, with the tab bypasses already applied. Work
 * for the message thread goes through the poller and ends in handleAsyncUpdate. The constructor
 * must cache the raw value pointers before anything copies them, and prepareToPlay must read the
 * snapshot before setting the ramps and chains that depend on it.
 */
#include "Processor/PluginProcessor.h"

#include "DSP/BuiltInCabIrs.h"
#include "DSP/FdnReverbCore.h"
#include "Processor/ParameterLayout.h"
#include "Processor/PresetDocument.h"
#include "Presets/PresetNames.h"
#include "UI/PluginEditor.h"

#include <cmath>
#include <limits>

OrvVixAmpAudioProcessor::OrvVixAmpAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "OrvVixAmpParameters", createParameterLayout()),
      poller ([this] { handleAsyncUpdate(); })
{
    setParameterSnapshotDefaults (snapshot);

    // JUCE builds the tree in its own order; hosts and validators compare state bytes, so
    // a fresh processor's first save must already have the order every restored one has.
    sortParamChildrenById (parameterTree.state);

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameterTree.addParameterListener (ranged->getParameterID(), this);

    // The table must be filled before commitCurrentPreset below, which loops over
    // trackedParameterCount to store the clean values. Until then findTrackedParameter returns -1
    // and edits leave the modified state alone.
    buildTrackedParameterTable();
    cacheDirectParameterValues();

    // CabEq receives pointers, not values, so it sees later edits without another call. They are
    // copied out of the direct references, so cacheDirectParameterValues has to come first or null
    // pointers would be handed over.
    CabEq::Sources eqSources;
    eqSources.highPassHz = direct.cabEqHPF;
    eqSources.lowPassHz = direct.cabEqLPF;
    eqSources.bandGainsDb = direct.eqBands;
    eqSources.bypass = direct.cabEqBypass;
    eqSources.tabBypassCab = direct.tabBypassCab;
    eqSources.changed = &changeFlags[(size_t) ChangeFlag::cabEq];
    cabEq.setSources (eqSources);

    for (auto* chain : { &leftChain, &rightChain })
        chain->setCabIrBank (&userIrBank); // once, before any other thread can see the processor
    for (auto* chain : { &leftChain, &rightChain })
        for (int slot : { 1, 2 })
        {
            chain->getCabEngine (slot).setServiceLock (&cabServiceLock);
        }
    commitCurrentPreset ("Factory/Default");

    // Started last, when the state their callbacks use is in place. The poller keeps running for
    // the instance's lifetime, while the 50 ms timer stops itself after one tick.
    poller.startTimer (16);
    startTimer (50);
}

OrvVixAmpAudioProcessor::~OrvVixAmpAudioProcessor()
{
    // Callback sources are shut down first, so that no cab service or change message starts while
    // the rest is being taken apart. Loader threads are joined next, while the members they may
    // still use exist.
    poller.stopTimer();
    poller.clearPending();
    stopTimer();

    cancelPendingUpdate();
    presetChangePending.store (false);

    stopPendingTasks();

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameterTree.removeParameterListener (ranged->getParameterID(), this);

    destroyTuner();
}

juce::AudioProcessorValueTreeState::ParameterLayout OrvVixAmpAudioProcessor::createParameterLayout()
{
    // Called from the constructor's initialiser list to build parameterTree, so it is static and
    // touches no member. The layout depends on the size of the built-in cab catalogue.
    return orv::params::createLayoutForCatalogueSize ((int) builtInCabIrs().size());
}

int OrvVixAmpAudioProcessor::DirectValues::count() const noexcept
{
    // 29 is the 21 single pointers plus the 8 EQ bands. With 10 delay, 7 reverb and 5 chorus
    // entries the result is 51. A new single pointer in the struct means raising the constant by
    // hand.
    return 29 + (int) delay.size() + (int) reverb.size() + (int) chorus.size();
}

void OrvVixAmpAudioProcessor::cacheDirectParameterValues()
{
    // The lookup by ID happens once here, so later readers only load an atomic. An unknown ID
    // yields null, which is why the readers test the pointer. The pointers belong to parameterTree
    // and stay valid as long as it does.
    auto get = [this] (const char* id) { return parameterTree.getRawParameterValue (id); };

    direct.inputGain = get ("inputGain");
    direct.tabBypassPedals = get ("tabBypassPedals");
    direct.tabBypassAmp = get ("tabBypassAmp");
    direct.tabBypassCab = get ("tabBypassCab");
    direct.tabBypassSfx = get ("tabBypassSfx");
    direct.unmudOn = get ("unmudOn");
    direct.unmudThresh = get ("unmudThresh");
    direct.monoStereoMode = get ("monoStereoMode");
    direct.cabEqBypass = get ("cabEqBypass");
    direct.cabEqHPF = get ("cabEqHPF");
    direct.cabEqLPF = get ("cabEqLPF");
    const char* bands[] = { "eq60", "eq125", "eq250", "eq500", "eq1k", "eq2k", "eq4k", "eq8k" };
    for (size_t i = 0; i < direct.eqBands.size(); ++i)
        direct.eqBands[i] = get (bands[i]);
    direct.ampCh1SagOn = get ("ampCh1SagOn");
    direct.ampCh2SagOn = get ("ampCh2SagOn");
    direct.ampCh1HPF = get ("ampCh1HPF");
    direct.ampCh2HPF = get ("ampCh2HPF");
    direct.ampCh1Output = get ("ampCh1Output");
    direct.ampCh2Output = get ("ampCh2Output");
    direct.cab1Index = get ("cab1Index");
    direct.cab2Index = get ("cab2Index");
    direct.cab1Delay = get ("cab1Delay");
    direct.cab2Delay = get ("cab2Delay");

    // Position in this list decides the index in direct.delay, and the loop runs to the array's
    // size, not the list's. List and array must therefore keep the same length and order; the same
    // holds for the EQ, reverb and chorus lists.
    const char* delayIds[] = { "delayRackSync", "delayRackTime", "delayRackFeedback", "delayRackModMode",
                               "delayRackModDepth", "delayRackStereoMode", "delayRackMix", "delayRackLevel",
                               "delayRackOn", "delayRackDivision" };
    for (size_t i = 0; i < direct.delay.size(); ++i)
        direct.delay[i] = get (delayIds[i]);
    const char* reverbIds[] = { "reverbRackPredelay", "reverbRackDecay", "reverbRackTail", "reverbRackHpf",
                                "reverbRackLpf", "reverbRackMix", "reverbRackOn" };
    for (size_t i = 0; i < direct.reverb.size(); ++i)
        direct.reverb[i] = get (reverbIds[i]);
    const char* chorusIds[] = { "chorusRackRate", "chorusRackDepth", "chorusRackMix", "chorusRackPrePost", "chorusRackOn" };
    for (size_t i = 0; i < direct.chorus.size(); ++i)
        direct.chorus[i] = get (chorusIds[i]);
}

const juce::String OrvVixAmpAudioProcessor::getProgramName (int index)
{
    if (index != 0)
        return {};
    // The path is fetched as a copy under stateLock, so this can run while a commit replaces it. A
    // name that is empty after trimming becomes "Default".
    const auto name = orvLAB::presets::displayNameFor (getCurrentPresetPath(), {}, "/").trim();
    return name.isNotEmpty() ? name : juce::String ("Default");
}

// ---- Buses --------------------------------------------------------------------------------

bool OrvVixAmpAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    // The output decides first: only mono or stereo passes. Equal input and output are then
    // accepted, and mono in to stereo out is the one unequal pair allowed. Stereo in to mono out
    // is refused, and so is a disabled input.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (in == out)
        return true;
    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

// ---- Prepare, process, release ------------------------------------------------------------

void OrvVixAmpAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedSampleRate = sampleRate;
    // At least 1, so the buffers and specs below never get a zero or negative size from the host.
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    processedSampleCount.store (0);
    lastSeenSampleCount = 0;
    idleTickCount = 0;

    // Glides last 0.3 s, for example 14400 samples at 48 kHz. Setting current and target together
    // starts the ramp settled on the last known tempo, so preparing causes no tempo sweep.
    tempoRamp.reset ((int) std::floor (sampleRate * 0.3));
    tempoRamp.setCurrentAndTargetValue (hostTempoBpm);
    tempoRampReady = true;
    rackTempoBpm = hostTempoBpm;

    chainSpec = { sampleRate, (juce::uint32) preparedBlockSize, 1 };
    for (auto* chain : { &leftChain, &rightChain })
        chain->setCabIrBank (&userIrBank);
    leftChain.prepare (chainSpec);
    rightChain.prepare (chainSpec);

    rackSpec = { sampleRate, (juce::uint32) preparedBlockSize, 2 };
    rack.prepare (rackSpec);
    rack.reset();

    for (auto* gain : { &outputGainStereo, &outputGainMono })
    {
        gain->prepare ({ sampleRate, (juce::uint32) preparedBlockSize, 2 });
        gain->setRampDurationSeconds (0.023);
        gain->reset();
    }

    cabEq.prepare (sampleRate, preparedBlockSize); // raises the cab EQ flag itself

    // One gain per output channel, at least two, starting at 1 (no reduction). The release factor
    // is a per-sample decay with a 150 ms time constant: at 48 kHz it is exp(-1/7200), about
    // 0.99986.
    limiterGains.assign ((size_t) juce::jmax (2, getTotalNumOutputChannels()), 1.0f);
    limiterRelease = (float) std::exp (-1.0 / (sampleRate * 0.15));

    monoBuffer.setSize (1, preparedBlockSize);
    stereoBuffer.setSize (2, preparedBlockSize);
    sumBuffer.setSize (1, preparedBlockSize);
    // setSize does not clear by default, so old audio could otherwise remain in the buffers.
    monoBuffer.clear();
    stereoBuffer.clear();
    sumBuffer.clear();

    // Must precede the limiter mix, the chain and rack setup, the gain ramps and the cab selection
    // below, all of which start from snapshot values. Otherwise they would begin from defaults or
    // from the previous run.
    readParameterSnapshot();

    limiterMix.reset ((int) std::floor (sampleRate * 0.023));
    limiterMix.setCurrentAndTargetValue (snapshot.safeMode ? 1.0f : 0.0f);
    limiterMixReady = true;

    tunerMuteGain.reset ((int) std::floor (sampleRate * 0.03));
    // Starts silent only if the tuner is both open and muted, and begins on that value, so no fade
    // is heard at the start of playback.
    tunerMuteGain.setCurrentAndTargetValue (tunerOpen && tunerMuted.load() ? 0.0f : 1.0f);
    tunerMuteGainReady = true;

    leftChain.syncToSnapshot (snapshot, sampleRate);
    rightChain.syncToSnapshot (snapshot, sampleRate);
    rack.updateParameters (snapshot, rackSpec, rackTempoBpm);

    updateOutputGainRamps();
    // The gain stages start on their target, not ramping from unity.
    for (auto* gain : { &outputGainStereo, &outputGainMono })
        gain->reset();

    for (auto* chain : { &leftChain, &rightChain })
    {
        chain->selectFactoryIrs (snapshot.cab1Index, snapshot.cab2Index);
        chain->prepareCabIrs (snapshot.cab1Index, snapshot.cab2Index);
    }

    // Wakes the message thread to serve the cab engines for the selection just made, without
    // waiting for a parameter edit.
    poller.trigger();

    prepareTuner (sampleRate);

    for (auto* unit : { &unmudLeft, &unmudRight })
        unit->prepare (sampleRate);
    updateUnmudSettings();

    unmudActivity.store (0.0f);
    unmudActivitySmoothed.store (0.0f);

    // Allows 16 rebuild ticks from here, each handed out by takeRebuildCountdownTick.
    armRebuildCountdown();
}

void OrvVixAmpAudioProcessor::releaseResources()
{
    // Drops a posted update and its pending mark together. If the mark stayed set with nothing
    // posted, requestChangeMessage would take a message to be under way and not trigger another.
    cancelPendingUpdate();
    presetChangePending.store (false);

    releaseTuner();

    leftChain.reset();
    rightChain.reset();
    rack.reset();

    limiterGains.clear();
    preparedSampleRate = 0.0;
    cabEq.clearFilterStates();
    unmudLeft.reset();
    unmudRight.reset();
    // The ramp's length belongs to the old sample rate, so it counts as unusable until the next
    // prepare. The tempo falls back to 120 BPM, which that prepare then starts from.
    tempoRampReady = false;
    hostTempoBpm = 120.0f;

    processedSampleCount.store (0);
    lastSeenSampleCount = 0;
    idleTickCount = 0;
    rebuildCountdown.store (0);
}

double OrvVixAmpAudioProcessor::getTailLengthSeconds() const
{
    // Any thread: single atomic loads of the live parameter values, no lock.
    auto value = [this] (const char* id, float fallback)
    {
        auto* p = parameterTree.getRawParameterValue (id);
        return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
    };
    const double infinite = std::numeric_limits<double>::infinity();

    // The tails of the stages are added, not maximised, because each stage can ring on after the
    // one feeding it. A short room mix above zero counts as 1 s.
    double tail = value ("shortRoomMix", 0.0f) > 0.0f ? 1.0 : 0.0;

    if (value ("delayRackOn", 0.0f) > 0.5f)
    {
        double f = value ("delayRackFeedback", 0.5f);
        const double t = value ("delayRackTime", 250.0f);
        if (! std::isfinite (f) || ! std::isfinite (t))
            return infinite;
        // The delay's loop gain, including the extra drive above a feedback of 1.
        f = juce::jlimit (0.0, 1.5, f);
        // x grows from 0 to 1 as feedback goes from 1 to 1.5. At feedback 1 the gain is 0.98, a
        // finite tail; at 1.01, x is 0.02 and the gain is 0.9803 * 1.04, about 1.02, so the echoes
        // never die away and the tail is infinite.
        const double x = juce::jlimit (0.0, 1.0, 2.0 * (f - 1.0));
        double g = f <= 1.0 ? 0.98 * f : 0.98 + 0.015 * x;
        g *= std::min (1.5, 1.0 + 2.0 * x);
        if (g >= 1.0)
            return infinite;
        // With sync on, the period depends on the tempo, so the longest allowed time, 2 s, is used
        // instead of the knob value.
        const double periodMs = value ("delayRackSync", 0.0f) > 0.5f ? 2000.0 : juce::jlimit (20.0, 2000.0, t);
        // Repeats until the echoes have fallen by 100 dB.
        const double repeats = g > 0.0 ? std::ceil (std::log (1.0e-5) / std::log (g)) : 0.0;
        // Example with 250 ms and feedback 0.5: g is 0.49, giving 17 repeats, so 0.262 s * 18 +
        // 0.25 s is about 4.97 s. The added 12 ms per pass and 0.25 s at the end lengthen the
        // estimate.
        const double d = (periodMs * 0.001 + 0.012) * (repeats + 1.0) + 0.25;
        if (d >= 3600.0)
            return infinite;
        tail += d;
    }

    if (value ("reverbRackOn", 0.0f) > 0.5f)
    {
        float decayControl = value ("reverbRackDecay", 0.5f);
        decayControl = decayControl < 0.0f ? 0.0f : std::min (decayControl, 1.0f);
        const double seconds = mapLogTaper (decayControl, 0.1f, 4.0f, 10.0f);
        const double predelay = juce::jlimit (0.0, 250.0, (double) value ("reverbRackPredelay", 22.0f)) * 0.001;
        // A 4 s decay with 22 ms predelay gives 14.544 + 0.022 + 1, about 15.57 s. With the tail
        // control above zero the result is at least what a 6 s decay would give, since 6 * 1.5 *
        // 2.424 is 21.816.
        double r = seconds * 1.5 * 2.424 + predelay + 1.0;
        if (value ("reverbRackTail", 0.0f) > 0.0f)
            r = std::max (r, predelay + 21.816 + 1.0);
        tail += r;
    }

    // Hosts count the tail in samples: keep it inside a 32-bit count at 768 kHz or more.
    double cap = getSampleRate();
    // An unusable sample rate falls back to 768 kHz, and lower rates are raised to it, so the
    // largest finite tail is about 2796 s. A NaN that passed through the clamps, such as a NaN
    // predelay, fails the isfinite test below and also reports an infinite tail.
    if (! std::isfinite (cap))
        cap = 768000.0;
    cap = std::max (cap, 768000.0);
    return std::isfinite (tail) && tail < 2147483646.0 / cap ? tail : infinite;
}

juce::AudioProcessorEditor* OrvVixAmpAudioProcessor::createEditor()
{
    return new OrvVixAmpAudioProcessorEditor (*this);
}

// ---- Snapshot -----------------------------------------------------------------------------

void OrvVixAmpAudioProcessor::readParameterSnapshot()
{
    ::readParameterSnapshot (snapshot, parameterTree);

    // A mono-to-mono layout has no second channel, so the delay's stereo mode is forced off in the
    // snapshot. The parameter itself keeps its value.
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1)
        snapshot.delayRackStereoMode = false;

    auto on = [] (std::atomic<float>* p)
    {
        if (p == nullptr)
            return false;
        const float v = p->load (std::memory_order_relaxed);
        return v > 0.5f; // NaN compares false
    };

    // The two amp channels have their own switches, but the snapshot holds one field for each
    // function, filled from the selected channel. The trims below are kept for both channels.
    snapshot.ampHighPass = snapshot.channel2Selected ? on (direct.ampCh2HPF) : on (direct.ampCh1HPF);
    snapshot.sagAmount = (snapshot.channel2Selected ? on (direct.ampCh2SagOn) : on (direct.ampCh1SagOn)) ? 5.25f : 0.0f;

    // A non-finite trim gives the 0 dB fallback, as every other snapshot field does.
    auto trim = [] (std::atomic<float>* p)
    {
        if (p == nullptr)
            return 0.0f;
        const float v = p->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : 0.0f;
    };
    snapshot.ampCh1Output = trim (direct.ampCh1Output);
    snapshot.ampCh2Output = trim (direct.ampCh2Output);

    // The tab bypasses come after all the single switches have been read, so they win. Only the
    // snapshot changes: turning a tab back on restores each effect's own setting at the next read.
    if (snapshot.tabBypassPedals)
        snapshot.snapPedalOn = snapshot.elegantePedalOn = snapshot.morsoPedalOn = false;
    if (snapshot.tabBypassCab)
        snapshot.cabBypass = true;
    if (snapshot.tabBypassSfx)
        snapshot.delayRackOn = snapshot.reverbRackOn = snapshot.chorusRackOn = false;

    snapshot.tempoBpm = hostTempoBpm;

    bool playing = false;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            playing = position->getIsPlaying();
    // hostStarted marks the step from stopped to playing and is true for one read only, because
    // hostWasPlaying is updated straight after. A second read in the same block would therefore
    // lose the start. Without a play head or position the host counts as stopped.
    snapshot.hostPlaying = playing;
    snapshot.hostStarted = playing && ! hostWasPlaying;
    hostWasPlaying = playing;
}

// ---- Change tracking ----------------------------------------------------------------------

OrvVixAmpAudioProcessor::ChangeFlag OrvVixAmpAudioProcessor::changeFlagForParameter (const juce::String& id) noexcept
{
    // The order of the tests matters. "cabEqHPF" also begins with "cab" and would land in cabRoom
    // if that test came first. IDs that match no rule, "tabBypassCab" among them, raise the
    // general flag.
    if (id.startsWith ("cabEq") || id.startsWith ("eq") || id == "unmudThresh")
        return ChangeFlag::cabEq;
    if (id == "ampCh1HPF" || id == "ampCh2HPF")
        return ChangeFlag::ampHighPass;
    if (id.startsWith ("delayRack") || id.startsWith ("reverbRack") || id.startsWith ("chorusRack"))
        return ChangeFlag::rack;
    if (id == "ampCh1Bass" || id == "ampCh1Mid" || id == "ampCh1Treble" || id == "ampCh2Bass" || id == "ampCh2Mid"
        || id == "ampCh2Treble")
        return ChangeFlag::tone;
    if (id == "ampCh1Presence" || id == "ampCh1Depth" || id == "ampCh2Presence" || id == "ampCh2Depth")
        return ChangeFlag::presenceDepth;
    if (id.startsWith ("cab") || id.contains ("Room"))
        return ChangeFlag::cabRoom;
    return ChangeFlag::other;
}

bool OrvVixAmpAudioProcessor::takeChangeFlag (ChangeFlag flag) noexcept
{
    // Reading and clearing are one atomic step. Take the flag before reading the values it stands
    // for: an edit that arrives later then raises it again and is picked up next time, not lost.
    return changeFlags[(size_t) flag].exchange (false);
}

bool OrvVixAmpAudioProcessor::isChangeFlagRaised (ChangeFlag flag) const noexcept
{
    return changeFlags[(size_t) flag].load();
}

void OrvVixAmpAudioProcessor::raiseChangeFlag (ChangeFlag flag) noexcept
{
    changeFlags[(size_t) flag].exchange (true);
}

void OrvVixAmpAudioProcessor::raiseAllRebuildFlags() noexcept
{
    for (auto f : { ChangeFlag::other, ChangeFlag::tone, ChangeFlag::presenceDepth, ChangeFlag::cabRoom,
                    ChangeFlag::cabEq, ChangeFlag::rack })
        raiseChangeFlag (f);
}

bool OrvVixAmpAudioProcessor::takeRebuildCountdownTick() noexcept
{
    // A failed exchange reloads current, and the loop tests it again, so callers on several
    // threads can't take the same tick or push the count below zero. Armed at 16, it returns true
    // 16 times, then false.
    int current = rebuildCountdown.load();
    while (current >= 1)
        if (rebuildCountdown.compare_exchange_weak (current, current - 1))
            return true;
    return false;
}

void OrvVixAmpAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // The flag goes up for every ID, even while modified tracking is suppressed, so a restore
    // still reaches the audio side.
    raiseChangeFlag (changeFlagForParameter (parameterID));

    if (parameterID == "cab1Index" || parameterID == "cab2Index")
    {
        // Posted at once so that the message thread can build the engine before the next buffer.
        auto index = [] (std::atomic<float>* p)
        {
            const float v = p != nullptr ? p->load (std::memory_order_relaxed) : 1.0f;
            return std::isfinite (v) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, v) : 1; // truncated toward zero
        };
        // Both indices are read from the live values even though only one changed, because
        // selectFactoryIrs takes the pair. A missing or non-finite value counts as 1, and the
        // clamp keeps the float within int range before the cast.
        const int cab1 = index (direct.cab1Index);
        const int cab2 = index (direct.cab2Index);
        leftChain.selectFactoryIrs (cab1, cab2);
        rightChain.selectFactoryIrs (cab1, cab2);
        poller.trigger();
    }

    updateParameterModifiedBit (parameterID);
}

// ---- Preset tracking ----------------------------------------------------------------------

void OrvVixAmpAudioProcessor::buildTrackedParameterTable()
{
    trackedParameterCount = 0;
    for (auto& v : cleanValues)
        v.store (0.0f);
    for (auto& w : differenceMask)
        w.store (0);

    for (auto* p : getParameters())
    {
        // 128 entries is also what the two 64-bit words of differenceMask can hold. Parameters
        // past that limit are not tracked and cannot mark the preset as modified.
        if (trackedParameterCount >= maxTrackedParameters)
            break;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const int i = trackedParameterCount++;
            trackedParameterIds[(size_t) i] = ranged->getParameterID();
            trackedParameterHashes[(size_t) i] = (juce::uint32) ranged->getParameterID().hashCode();
            trackedParameters[(size_t) i] = ranged;
            // Clean values are normalised and clamped to 0..1, the same form
            // getTrackedParameterValue returns, so the two can be compared directly.
            cleanValues[(size_t) i].store (juce::jlimit (0.0f, 1.0f, ranged->getValue()));
        }
    }
}

int OrvVixAmpAudioProcessor::findTrackedParameter (const juce::String& parameterID) const noexcept
{
    const auto hash = (juce::uint32) parameterID.hashCode();
    // The hash rejects most entries cheaply; the string comparison settles the case of two IDs
    // with equal hashes.
    for (int i = 0; i < trackedParameterCount; ++i)
        if (trackedParameterHashes[(size_t) i] == hash && trackedParameterIds[(size_t) i] == parameterID)
            return i;
    return -1;
}

float OrvVixAmpAudioProcessor::getTrackedParameterValue (int index) const noexcept
{
    if (index < 0 || index >= trackedParameterCount || trackedParameters[(size_t) index] == nullptr)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, trackedParameters[(size_t) index]->getValue());
}

void OrvVixAmpAudioProcessor::updateParameterModifiedBit (const juce::String& parameterID) noexcept
{
    if (suppressModifiedTracking.load())
        return;
    const int i = findTrackedParameter (parameterID);
    if (i < 0)
        return;

    const float current = getTrackedParameterValue (i);
    // Index 70, for example, is bit 6 of word 1. The atomic or/and changes just this bit, so edits
    // of different parameters on different threads do not overwrite each other. Moving a control
    // back to within 0.000001 of its clean value clears the bit again.
    const auto bit = (juce::uint64) 1 << (i % 64);
    auto& word = differenceMask[(size_t) (i / 64)];
    if (std::abs (current - cleanValues[(size_t) i].load (std::memory_order_relaxed)) > 1.0e-6f)
        word.fetch_or (bit);
    else
        word.fetch_and (~bit);

    publishPresetModified();
}

void OrvVixAmpAudioProcessor::publishPresetModified() noexcept
{
    const bool modified = userIrDiffers.load() || differenceMask[0].load() != 0 || differenceMask[1].load() != 0;
    // exchange returns the previous state, so listeners hear only of changes between clean and
    // modified, not of each step of a knob being turned.
    if (presetModified.exchange (modified) == modified)
        return;
    requestChangeMessage();
}

void OrvVixAmpAudioProcessor::requestChangeMessage() noexcept
{
    // Requests made before the message thread gets round to them collapse into one message.
    // handleAsyncUpdate clears the mark, after which the next request triggers again.
    if (! presetChangePending.exchange (true))
        poller.trigger();
}

void OrvVixAmpAudioProcessor::updatePresetModified()
{
    if (suppressModifiedTracking.load())
        return;
    juce::String clean;
    {
        // The clean text is copied under stateLock and compared after the lock is released, which
        // keeps the lock short.
        const juce::ScopedLock sl (stateLock);
        clean = cleanUserIrText;
    }
    userIrDiffers.store (currentUserIrSelectionText() != clean);
    publishPresetModified();
}

juce::String OrvVixAmpAudioProcessor::getCurrentPresetPath() const
{
    const juce::ScopedLock sl (stateLock);
    return currentPresetPath;
}

void OrvVixAmpAudioProcessor::commitCurrentPreset (const juce::String& presetId)
{
    auto id = presetId.trim();
    if (id.isEmpty())
        id = "Factory/Default";

    // Captured before stateLock is taken, so the lock covers only the assignments. An empty
    // capture marks the clean snapshot as not valid.
    const auto snapshotText = captureStateSnapshot();
    {
        const juce::ScopedLock sl (stateLock);
        currentPresetPath = id;
        cleanSnapshot = snapshotText;
        cleanSnapshotValid = snapshotText.isNotEmpty();
    }

    for (int i = 0; i < trackedParameterCount; ++i)
        cleanValues[(size_t) i].store (getTrackedParameterValue (i));

    const auto selection = currentUserIrSelectionText();
    {
        const juce::ScopedLock sl (stateLock);
        cleanUserIrText = selection;
    }

    // Cleared only after the new clean values and selection are stored, since the mask describes
    // differences from them.
    for (auto& w : differenceMask)
        w.store (0);
    userIrDiffers.store (false);
    presetModified.store (false);

    // Sent even if the modified state did not change, because the preset path may have.
    // publishPresetModified would stay silent in that case.
    if (! presetChangePending.exchange (true))
        poller.trigger();
}

// ---- Loader threads -----------------------------------------------------------------------

void OrvVixAmpAudioProcessor::addPendingTask (std::unique_ptr<std::thread> thread,
                                              std::shared_ptr<std::atomic<bool>> cancelFlag)
{
    // Handing a thread over also cancels it: its flag is set at once, even if there is no thread
    // to keep. The join waits until destruction, so the caller is not blocked by a loader still
    // winding down.
    if (cancelFlag != nullptr)
        cancelFlag->store (true);
    if (thread == nullptr)
        return;
    if (! thread->joinable())
        return; // freed here, not kept

    const std::lock_guard<std::mutex> g (taskMutex);
    pendingTaskCancelFlags.push_back (std::move (cancelFlag));
    pendingTaskThreads.push_back (std::move (thread));
}

int OrvVixAmpAudioProcessor::getPendingTaskCount()
{
    const std::lock_guard<std::mutex> g (taskMutex);
    return (int) pendingTaskThreads.size();
}

void OrvVixAmpAudioProcessor::stopPendingTasks()
{
    std::vector<std::unique_ptr<std::thread>> threads;
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;
    {
        const std::lock_guard<std::mutex> g (taskMutex);
        threads.swap (pendingTaskThreads);
        flags.swap (pendingTaskCancelFlags);
    }
    // All flags are set before the first join, so the loaders wind down side by side and not one
    // after another. The join is required: destroying a std::thread that is still joinable ends
    // the program.
    for (auto& f : flags)
        if (f != nullptr)
            f->store (true);
    // Joined outside the lock: a loader that is finishing may need the message thread's
    // other locks, never this one.
    for (auto& t : threads)
        if (t != nullptr && t->joinable())
            t->join();
}

// ---- Message thread -----------------------------------------------------------------------

void OrvVixAmpAudioProcessor::handleAsyncUpdate()
{
    serviceCabEngines();
    // The mark is cleared before the message goes out, so a request made while listeners are being
    // notified is posted anew.
    if (presetChangePending.exchange (false))
        sendChangeMessage();
}

void OrvVixAmpAudioProcessor::timerCallback()
{
    // Each exchange lets its step run at most once. The restore test comes first, so a host
    // restore that has already happened skips the default preset without marking it as loaded.
    if (! shippedPresetsInstalled.exchange (true))
        installShippedPresetsNow();

    // loadDefaultPresetOnce checks hostStateRestored again under stateApplyLock, so a
    // restore arriving on another thread meanwhile is never replaced.
    if (! hostStateRestored.load() && ! defaultPresetLoaded.exchange (true))
        loadDefaultPresetOnce();
    // Set after both steps have returned, so hasRunFirstTick never reports true while they are
    // still running.
    firstTickDone = true;
    stopTimer(); // its work is done: no more wake-ups of the message thread for nothing
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The JUCE wrappers call this to create each instance and take ownership of the result.
    return new OrvVixAmpAudioProcessor();
}
