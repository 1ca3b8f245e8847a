// Which change flag each parameter raises, the cab-index posting, the rebuild countdown, and
// proof that the listener neither allocates nor locks.
#include <gtest/gtest.h>

#include "Processor/ParameterLayout.h"
#include "RtGuard.h"
#include "TestHelpers.h"

#include <thread>

using Flag = OrvVixAmpAudioProcessor::ChangeFlag;

namespace
{
// These lists are written out by hand so that the mapping is checked against something other than
// itself. Similar names can part ways: unmudOn belongs here but unmudThresh to cabEqIds, and
// tabBypassCab belongs here but cabBypass to cabRoomIds.
const juce::StringArray otherIds {
    "inputGain", "outputGain", "gateThreshold", "tabBypassPedals", "tabBypassAmp", "tabBypassCab", "tabBypassSfx",
    "channelSwitch", "ampCh1Vol1", "ampCh1Vol2", "ampCh1Master", "ampCh1Output", "ampCh1Bright", "ampCh1SagOn",
    "ampCh1Djent", "ampCh2Gain", "ampCh2Bloom", "ampCh2Master", "ampCh2Output", "ampCh2Bright", "ampCh2SagOn",
    "ampCh2Djent", "ampCh1PowerAmp6L6", "ampCh2PowerAmp6L6", "snapPedalSensitivity", "snapPedalSnap",
    "snapPedalOutput", "snapPedalOn", "elegantePedalDrive", "elegantePedalTone", "elegantePedalBite",
    "elegantePedalLevel", "elegantePedalOn", "morsoPedalDrive", "morsoPedalLevel", "morsoPedalType", "morsoPedalOn",
    "unmudOn", "safeMode", "hpfInputNew", "preampLowPassFreq", "preampHighPassFreq", "monoStereoMode"
};
const juce::StringArray ampHighPassIds { "ampCh1HPF", "ampCh2HPF" };
const juce::StringArray toneIds { "ampCh1Bass", "ampCh1Mid", "ampCh1Treble", "ampCh2Bass", "ampCh2Mid", "ampCh2Treble" };
const juce::StringArray presenceDepthIds { "ampCh1Presence", "ampCh1Depth", "ampCh2Presence", "ampCh2Depth" };
const juce::StringArray cabRoomIds { "cab1Index", "cab2Index", "cab1On", "cab1PhaseFlip", "cab1Vol", "cab1Delay", "cab2On",
                                     "cab2PhaseFlip", "cab2Vol", "cab2Delay", "cabBlend", "shortRoomMix", "cabBypass" };
const juce::StringArray cabEqIds { "cabEqHPF", "cabEqLPF", "cabEqBypass", "eq60", "eq125", "eq250", "eq500", "eq1k",
                                   "eq2k", "eq4k", "eq8k", "unmudThresh" };

// Looks the id up in the hand-written lists first, and only the rack parameters go by prefix. An
// id found nowhere fails the test, so a new parameter must be given an expectation here.
Flag expectedFlag (const juce::String& id)
{
    if (otherIds.contains (id)) return Flag::other;
    if (ampHighPassIds.contains (id)) return Flag::ampHighPass;
    if (toneIds.contains (id)) return Flag::tone;
    if (presenceDepthIds.contains (id)) return Flag::presenceDepth;
    if (cabRoomIds.contains (id)) return Flag::cabRoom;
    if (cabEqIds.contains (id)) return Flag::cabEq;
    if (id.startsWith ("delayRack") || id.startsWith ("reverbRack") || id.startsWith ("chorusRack")) return Flag::rack;
    ADD_FAILURE() << "no expectation for " << id;
    return Flag::other;
}

// Taking a flag also clears it, so this leaves the processor with no flag raised and whatever is
// read afterwards comes from the step under test.
void takeAll (OrvVixAmpAudioProcessor& p)
{
    for (int f = 0; f < OrvVixAmpAudioProcessor::numChangeFlags; ++f)
        p.takeChangeFlag ((Flag) f);
}

// Moves a parameter to a different legal value.
void nudge (OrvVixAmpAudioProcessor& p, const juce::String& id)
{
    // Jumps to the farther end of the normalised range, so the value moves by at least half the
    // travel: 0.3 goes to 1, and 0.5 goes to 0.
    auto* r = testutil::param (p, id);
    r->setValueNotifyingHost (r->getValue() < 0.5f ? 1.0f : 0.0f);
}
} // namespace

TEST (ParameterChangeTracking, EveryParameterRaisesExactlyItsFlag)
{
    OrvVixAmpAudioProcessor processor;
    EXPECT_EQ (otherIds.size(), 43);

    // How many of the layout's parameters raise each flag.
    std::array<int, OrvVixAmpAudioProcessor::numChangeFlags> perFlag {};
    // Counts the mapping by itself, without a processor. The expected totals below add up to the
    // whole table: 43 + 2 + 6 + 4 + 13 + 12 + 22 = 102.
    for (auto& id : orv::params::allParameterIds())
        ++perFlag[(size_t) OrvVixAmpAudioProcessor::changeFlagForParameter (id)];
    EXPECT_EQ (perFlag[(size_t) Flag::other], 43);
    EXPECT_EQ (perFlag[(size_t) Flag::ampHighPass], 2);
    EXPECT_EQ (perFlag[(size_t) Flag::tone], 6);
    EXPECT_EQ (perFlag[(size_t) Flag::presenceDepth], 4);
    EXPECT_EQ (perFlag[(size_t) Flag::cabRoom], 13);
    EXPECT_EQ (perFlag[(size_t) Flag::cabEq], 12);
    EXPECT_EQ (perFlag[(size_t) Flag::rack], 22);

    int counted = 0;
    for (auto& id : orv::params::allParameterIds())
    {
        SCOPED_TRACE (id);
        takeAll (processor);
        // Calls the listener directly, leaving the parameter's value alone: the flag must follow
        // from the id, whatever the value passed.
        processor.parameterChanged (id, 0.0f);
        ++counted;
        const auto expected = expectedFlag (id);
        // Reads every flag, not just the expected one, so a parameter that raises a second flag
        // fails too.
        for (int f = 0; f < OrvVixAmpAudioProcessor::numChangeFlags; ++f)
            EXPECT_EQ (processor.takeChangeFlag ((Flag) f), (Flag) f == expected) << "flag " << f;
    }
    EXPECT_EQ (counted, 102);
    // Every parameter the processor has was among them.
    for (auto* raw : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (raw))
            EXPECT_TRUE (orv::params::allParameterIds().contains (ranged->getParameterID())) << ranged->getParameterID();
}

TEST (ParameterChangeTracking, RulesApplyToIdsOutsideTheTable)
{
    // Unknown IDs land in the full refresh; prefix rules are case-sensitive.
    EXPECT_EQ (OrvVixAmpAudioProcessor::changeFlagForParameter ("somethingNew"), Flag::other);
    // In lower case eq60 maps to cabEq. The two ids after this one show that Room counts in the
    // middle of a name, and that a name starting with cabEq does not fall to cabRoom.
    EXPECT_EQ (OrvVixAmpAudioProcessor::changeFlagForParameter ("EQ60"), Flag::other);
    EXPECT_EQ (OrvVixAmpAudioProcessor::changeFlagForParameter ("bigRoomThing"), Flag::cabRoom);
    EXPECT_EQ (OrvVixAmpAudioProcessor::changeFlagForParameter ("cabEqSomething"), Flag::cabEq);
}

TEST (ParameterChangeTracking, ManyChangesCollapseIntoOneRaisedFlag)
{
    OrvVixAmpAudioProcessor processor;
    takeAll (processor);
    // The values run 0 to 9 twice, so no two in a row are equal and all stay inside the knob's 0
    // to 10 range. Twenty changes must still leave one flag, which the first take clears and the
    // second finds gone.
    for (int i = 0; i < 20; ++i)
        testutil::setPlain (processor, "ampCh1Bass", (float) (i % 10));
    EXPECT_TRUE (processor.takeChangeFlag (Flag::tone));
    EXPECT_FALSE (processor.takeChangeFlag (Flag::tone));
}

TEST (ParameterChangeTracking, CabIndexChangeRaisesThePoller)
{
    OrvVixAmpAudioProcessor processor;
    testutil::pumpMessages (40); // let the constructor's commit message go out
    processor.getPoller().clearPending();

    testutil::setPlain (processor, "cab1Vol", -3.0f);
    EXPECT_TRUE (processor.takeChangeFlag (Flag::cabRoom));

    // cab1Vol also flips the modified flag, which requests a change message through the poller:
    // clear it so that only the index post is seen.
    processor.getPoller().timerCallback();
    processor.getPoller().clearPending();

    // An index change has to do both things: make the poller pending and raise the cabRoom flag.
    // The level change above covers the flag for a parameter that is not an index.
    processor.parameterChanged ("cab2Index", 1.0f);
    EXPECT_TRUE (processor.getPoller().isPending());
    EXPECT_TRUE (processor.takeChangeFlag (Flag::cabRoom));
}

TEST (ParameterChangeTracking, CabIndexChangeReachesAllFourSlotEngines)
{
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor processor;
    processor.timerCallback(); // the first tick's default preset load, out of the way
    testutil::prepare (processor, 48000.0, 256);
    // The range of both index parameters ends at the catalogue size, so these values need a
    // catalogue of at least 9 entries. Two different numbers also reveal slots that were swapped.
    testutil::setPlain (processor, "cab1Index", 4.0f);
    testutil::setPlain (processor, "cab2Index", 9.0f);
    for (int chain : { 0, 1 })
    {
        // The requested index is already visible here, before the loop below has run a block. The
        // response actually playing is a separate state, read through getCurrentIdentity(), and
        // may follow later.
        EXPECT_EQ (processor.getChain (chain).getCabEngine (1).getBuiltInIndex(), 4) << "chain " << chain;
        EXPECT_EQ (processor.getChain (chain).getCabEngine (2).getBuiltInIndex(), 9) << "chain " << chain;
    }

    // Served and adopted, all four play the new responses.
    auto adopted = [&processor] {
        for (int chain : { 0, 1 })
            if (processor.getChain (chain).getCabEngine (1).getCurrentIdentity().factoryIndex != 4
                || processor.getChain (chain).getCabEngine (2).getCurrentIdentity().factoryIndex != 9)
                return false;
        return true;
    };
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    // Adoption takes an unknown number of rounds, so the loop stops as soon as all four engines
    // match and gives up after 10 seconds, when the check after it fails.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (! adopted() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Each round serves the pending request, lets messages through and then processes a block
        // of silence, as adoption needs both the message side and the audio side to advance.
        processor.handleAsyncUpdate();
        testutil::pumpMessages (1);
        b.clear();
        processor.processBlock (b, midi);
    }
    EXPECT_TRUE (adopted());
}

TEST (ParameterChangeTracking, RebuildCountdownGivesSixteenTicks)
{
    OrvVixAmpAudioProcessor processor;
    EXPECT_FALSE (processor.takeRebuildCountdownTick());

    processor.prepareToPlay (48000.0, 256);
    int ticks = 0;
    // The tick call returns true while it uses up a count and false once nothing is left, so the
    // loop ends by itself and ticks holds the number granted.
    while (processor.takeRebuildCountdownTick())
        ++ticks;
    EXPECT_EQ (ticks, 16);

    processor.armRebuildCountdown();
    // Uses 5 of the 16, leaving 11. Arming again must give 16, neither the remaining 11 nor a sum
    // of 27.
    for (int i = 0; i < 5; ++i)
        processor.takeRebuildCountdownTick();
    processor.armRebuildCountdown(); // restarts at 16
    ticks = 0;
    while (processor.takeRebuildCountdownTick())
        ++ticks;
    EXPECT_EQ (ticks, 16);

    processor.armRebuildCountdown();
    processor.releaseResources();
    EXPECT_EQ (processor.getRebuildCountdown(), 0);
}

TEST (ParameterChangeTracking, PrepareRaisesTheCabEqFlagAndArmsTheCountdown)
{
    OrvVixAmpAudioProcessor processor;
    // Clears flags left from construction, so the cabEq flag checked below can only come from
    // prepareToPlay().
    takeAll (processor);
    processor.prepareToPlay (44100.0, 128);
    EXPECT_TRUE (processor.takeChangeFlag (Flag::cabEq));
    EXPECT_EQ (processor.getRebuildCountdown(), 16);
}

TEST (ParameterChangeTracking, ListenerNeitherAllocatesNorLocks)
{
    OrvVixAmpAudioProcessor processor;
    // Move every parameter off its clean value first, so the calls below also flip and
    // republish the modified flag.
    for (auto& id : orv::params::allParameterIds())
        nudge (processor, id);

    // Fetched before counting starts, so any cost of building the list is not charged to the
    // listener. The loop below takes the ids by reference and copies no strings.
    const auto& ids = orv::params::allParameterIds();
    rt::Counts counts;
    std::thread audio ([&]
    {
        // Created inside the thread, after the allocations that starting a thread may need. The
        // counts are copied out while the guard is still alive and read only after the join.
        rt::ScopedCount guard;
        for (int round = 0; round < 50; ++round)
            for (auto& id : ids)
                processor.parameterChanged (id, 0.0f);
        counts = guard.counts();
    });
    audio.join();

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    // Lock counting does not exist in every build; without it a count of zero would prove nothing,
    // so the check is left out.
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (counts.locks, 0u);
    }
    if (counts.total() != 0)
        rt::dumpRecordedEvents();
}

TEST (RtGuard, CountsWhatItShould)
{
    // The counters themselves must see allocations and locks, or the tests above prove nothing.
    rt::ScopedCount guard;
    void* p = ::operator new (32);
    asm volatile ("" : : "r"(p) : "memory"); // keep the pair from being optimised away
    ::operator delete (p);
    std::mutex m;
    m.lock();
    m.unlock();
    const auto c = guard.counts();
    // Lower bounds rather than exact counts: the test needs proof that the events are seen, and
    // extra ones from the library do no harm.
    EXPECT_GE (c.allocations, 1u);
    EXPECT_GE (c.deallocations, 1u);
    if (rt::lockCountingAvailable())
    {
        EXPECT_GE (c.locks, 1u);
    }
}
