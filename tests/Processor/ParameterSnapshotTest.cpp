// The snapshot the audio thread reads: selected channel, fallbacks, processor-level rules.
#include <gtest/gtest.h>

#include "Processor/ParameterSnapshot.h"
#include "TestHelpers.h"

namespace
{
struct FakePlayHead : juce::AudioPlayHead
{
    bool playing = false;
    bool hasPosition = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty result means the host gives no position at all, which is a different input from
        // a position that says stopped.
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }
};
} // namespace

// The two channels get different values for the same knob, so a read from the wrong channel shows
// up as 8 instead of 2. The field ampVol1 has a different source on each side: ampCh1Vol1 on the
// first channel and ampCh2Gain on the second.
TEST (ParameterSnapshot, AmpFieldsFollowTheSelectedChannel)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "ampCh1Bass", 2.0f);
    testutil::setPlain (p, "ampCh2Bass", 8.0f);
    testutil::setPlain (p, "ampCh1Vol1", 1.0f);
    testutil::setPlain (p, "ampCh2Gain", 9.0f);
    // These two switches are turned on for channel 2 alone. The false results before the channel
    // change therefore show that nothing leaks across, and they rely on the channel 1 switches
    // being off by default.
    testutil::setPlain (p, "ampCh2Bright", 1.0f);
    testutil::setPlain (p, "ampCh2PowerAmp6L6", 1.0f);

    p.readParameterSnapshot();
    EXPECT_FLOAT_EQ (p.getSnapshot().ampBass, 2.0f);
    EXPECT_FLOAT_EQ (p.getSnapshot().ampVol1, 1.0f);
    EXPECT_FALSE (p.getSnapshot().ampBright);
    EXPECT_FALSE (p.getSnapshot().powerAmp6L6);

    // Changing the channel needs another refresh before the fields are read again, as the amp
    // values are picked during the refresh.
    testutil::setPlain (p, "channelSwitch", 1.0f);
    p.readParameterSnapshot();
    EXPECT_TRUE (p.getSnapshot().channel2Selected);
    EXPECT_FLOAT_EQ (p.getSnapshot().ampBass, 8.0f);
    EXPECT_FLOAT_EQ (p.getSnapshot().ampVol1, 9.0f);
    EXPECT_TRUE (p.getSnapshot().ampBright);
    EXPECT_TRUE (p.getSnapshot().powerAmp6L6);
}

// The sag switch has no field checked here; it shows through the amount, which is 0 when off and
// 5.25 when on. The channel 2 high pass is never written, so its true result rests on the layout
// default being on.
TEST (ParameterSnapshot, SagAndHighPassComeFromTheSelectedChannel)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "ampCh2SagOn", 1.0f);
    testutil::setPlain (p, "ampCh1SagOn", 0.0f);
    testutil::setPlain (p, "ampCh1HPF", 0.0f);

    p.readParameterSnapshot();
    EXPECT_FLOAT_EQ (p.getSnapshot().sagAmount, 0.0f);
    EXPECT_FALSE (p.getSnapshot().ampHighPass);

    testutil::setPlain (p, "channelSwitch", 1.0f);
    p.readParameterSnapshot();
    EXPECT_FLOAT_EQ (p.getSnapshot().sagAmount, 5.25f);
    EXPECT_TRUE (p.getSnapshot().ampHighPass);
}

// Every unit is switched on first, so a false field can come from the tab bypass alone. The amp
// and cab tabs work differently: they appear as flags of their own.
TEST (ParameterSnapshot, TabBypassesOverrideTheirUnits)
{
    OrvVixAmpAudioProcessor p;
    for (auto id : { "delayRackOn", "reverbRackOn", "chorusRackOn", "snapPedalOn", "elegantePedalOn", "morsoPedalOn" })
        testutil::setPlain (p, id, 1.0f);
    testutil::setPlain (p, "tabBypassSfx", 1.0f);
    testutil::setPlain (p, "tabBypassPedals", 1.0f);
    testutil::setPlain (p, "tabBypassCab", 1.0f);
    testutil::setPlain (p, "tabBypassAmp", 1.0f);

    p.readParameterSnapshot();
    const auto& s = p.getSnapshot();
    EXPECT_FALSE (s.delayRackOn || s.reverbRackOn || s.chorusRackOn);
    EXPECT_FALSE (s.snapPedalOn || s.elegantePedalOn || s.morsoPedalOn);
    EXPECT_TRUE (s.cabBypass);
    EXPECT_TRUE (s.tabBypassAmp);

    // Only the effects tab is released, and no unit switch is written again. The three units come
    // back on, so the bypass must mask the snapshot fields and leave the parameters as they were.
    testutil::setPlain (p, "tabBypassSfx", 0.0f);
    p.readParameterSnapshot();
    EXPECT_TRUE (p.getSnapshot().delayRackOn && p.getSnapshot().reverbRackOn && p.getSnapshot().chorusRackOn);
}

TEST (ParameterSnapshot, NonFiniteValuesTakeTheFieldFallback)
{
    OrvVixAmpAudioProcessor p;
    auto& tree = p.getValueTreeState();
    struct Case
    {
        const char* id;
        // A member pointer lets one loop check many fields, but it fits float members alone, so
        // the switch and the index are checked after the loop. The row pairing ampCh1Bass with
        // ampBass holds because channel 1 is selected by default.
        float ParameterSnapshot::*field;
        float fallback;
    } cases[] = {
        { "delayRackFeedback", &ParameterSnapshot::delayRackFeedback, 0.3f },
        { "reverbRackPredelay", &ParameterSnapshot::reverbRackPredelay, 20.0f },
        { "reverbRackHpf", &ParameterSnapshot::reverbRackHpf, 100.0f },
        { "morsoPedalDrive", &ParameterSnapshot::morsoPedalDrive, 0.0f },
        { "ampCh1Bass", &ParameterSnapshot::ampBass, 5.0f },
        { "inputGain", &ParameterSnapshot::inputGain, 0.0f },
        { "hpfInputNew", &ParameterSnapshot::hpfInputNew, 140.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Storing into the raw atomic goes round the parameter's range handling, so the reader
        // meets the NaN itself. Values are not restored afterwards: earlier rows stay at infinity
        // while later ones run, which is fine as each row checks its own field.
        tree.getRawParameterValue (c.id)->store (std::numeric_limits<float>::quiet_NaN());
        p.readParameterSnapshot();
        EXPECT_FLOAT_EQ (p.getSnapshot().*c.field, c.fallback);
        tree.getRawParameterValue (c.id)->store (std::numeric_limits<float>::infinity());
        p.readParameterSnapshot();
        EXPECT_FLOAT_EQ (p.getSnapshot().*c.field, c.fallback);
    }

    // Switches and ints fall back too; the output trims give 0 dB.
    tree.getRawParameterValue ("cab1On")->store (std::numeric_limits<float>::quiet_NaN());
    tree.getRawParameterValue ("cab2Index")->store (std::numeric_limits<float>::quiet_NaN());
    tree.getRawParameterValue ("ampCh1Output")->store (std::numeric_limits<float>::quiet_NaN());
    p.readParameterSnapshot();
    EXPECT_TRUE (p.getSnapshot().cab1On);
    // Cab 2 falls back to 7 and cab 1 to 1, so a fallback shared between the two would fail.
    EXPECT_EQ (p.getSnapshot().cab2Index, 7);
    EXPECT_FLOAT_EQ (p.getSnapshot().ampCh1Output, 0.0f);
}

// The tree holds a single parameter, so the lookups for the other ids give null. The one present
// has a default of 4, unlike its fallback of 0, which proves that it is really read.
TEST (ParameterSnapshot, MissingParametersReadTheirFallbacks)
{
    // Declared before the tree, which keeps a reference to it, so it is destroyed after the tree.
    testutil::BareProcessor bare;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "inputGain", 0 }, "Input",
                                                             juce::NormalisableRange<float> (-30, 30), 4.0f));
    juce::AudioProcessorValueTreeState tree (bare, nullptr, "T", std::move (layout));

    ParameterSnapshot s;
    readParameterSnapshot (s, tree);
    // The flag is set even though most lookups found nothing, so a missing parameter does not
    // count as a failed caching pass.
    EXPECT_TRUE (s.rawPointersCached);
    EXPECT_FLOAT_EQ (s.inputGain, 4.0f);
    EXPECT_FLOAT_EQ (s.delayRackFeedback, 0.3f);
    EXPECT_FLOAT_EQ (s.reverbRackPredelay, 20.0f);
    EXPECT_FLOAT_EQ (s.reverbRackHpf, 100.0f);
    EXPECT_FLOAT_EQ (s.morsoPedalDrive, 0.0f);
    EXPECT_FALSE (s.ampHighPass); // a missing switch reads off during a refresh
    // These three switches read on when missing, so the fallback is chosen per field and not per
    // type.
    EXPECT_TRUE (s.cab1On);
    EXPECT_TRUE (s.delayRackStereoMode);
    EXPECT_TRUE (s.chorusRackPrePost);
    EXPECT_EQ (s.cab1Index, 1);
    EXPECT_EQ (s.cab2Index, 7);
    EXPECT_EQ (s.delayRackDivision, 5);

    ParameterSnapshot d;
    setParameterSnapshotDefaults (d);
    EXPECT_TRUE (d.ampHighPass); // the default differs from the refresh fallback
}

// The switch threshold is strict: 0.5 is off and 0.51 is on. The two halves pin the rounding
// together: 2.5 gives 2, where rounding up would give 3, and 1.5 gives 2, where cutting off would
// give 1.
TEST (ParameterSnapshot, SwitchesAreOnAboveOneHalfAndIntsRoundToEven)
{
    OrvVixAmpAudioProcessor p;
    auto& tree = p.getValueTreeState();
    tree.getRawParameterValue ("safeMode")->store (0.5f);
    tree.getRawParameterValue ("delayRackDivision")->store (2.5f);
    tree.getRawParameterValue ("cab1Index")->store (1.5f);
    p.readParameterSnapshot();
    EXPECT_FALSE (p.getSnapshot().safeMode);
    EXPECT_EQ (p.getSnapshot().delayRackDivision, 2);
    EXPECT_EQ (p.getSnapshot().cab1Index, 2);

    tree.getRawParameterValue ("safeMode")->store (0.51f);
    p.readParameterSnapshot();
    EXPECT_TRUE (p.getSnapshot().safeMode);
}

// The delay is forced to mono only when both sides are mono. Going on to mono in, stereo out
// brings stereo back without a parameter write, so the rule is worked out afresh at each refresh.
TEST (ParameterSnapshot, MonoInMonoOutForcesTheDelayToMono)
{
    OrvVixAmpAudioProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // A refused layout would leave the old buses in place and make the checks below meaningless,
    // so the test stops here.
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.readParameterSnapshot();
    EXPECT_FALSE (p.getSnapshot().delayRackStereoMode);

    juce::AudioProcessor::BusesLayout monoStereo;
    monoStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (monoStereo));
    p.readParameterSnapshot();
    EXPECT_TRUE (p.getSnapshot().delayRackStereoMode);
}

// hostStarted marks the change from stopped to playing and is true for a single refresh. The
// refresh uses it up, so a second call before the flag is read would lose the start.
TEST (ParameterSnapshot, TransportStartIsSeenOnce)
{
    OrvVixAmpAudioProcessor p;
    // With no play head set, the transport counts as stopped, which gives the next refresh a state
    // to start from.
    p.readParameterSnapshot();
    EXPECT_FALSE (p.getSnapshot().hostPlaying);
    EXPECT_FALSE (p.getSnapshot().hostStarted);

    FakePlayHead head;
    p.setPlayHead (&head);
    head.playing = true;
    p.readParameterSnapshot();
    EXPECT_TRUE (p.getSnapshot().hostPlaying);
    EXPECT_TRUE (p.getSnapshot().hostStarted);
    p.readParameterSnapshot();
    EXPECT_TRUE (p.getSnapshot().hostPlaying);
    EXPECT_FALSE (p.getSnapshot().hostStarted);

    head.hasPosition = false; // no position counts as stopped
    p.readParameterSnapshot();
    EXPECT_FALSE (p.getSnapshot().hostPlaying);
    // The playing flag was true all along, yet the gap without a position counted as a stop, so
    // its return is seen as a new start.
    head.hasPosition = true;
    p.readParameterSnapshot();
    EXPECT_TRUE (p.getSnapshot().hostStarted);
    // The processor holds a plain pointer and head is destroyed before p, so the pointer is
    // cleared first.
    p.setPlayHead (nullptr);
}

// With all parameters present and finite, the layout defaults win over the fallbacks: predelay
// reads 22, not 20. Division 5 is the same in both, so that line cannot tell them apart.
TEST (ParameterSnapshot, DefaultsMatchTheLayoutWhereTheyShould)
{
    OrvVixAmpAudioProcessor p;
    p.readParameterSnapshot();
    const auto& s = p.getSnapshot();
    EXPECT_FLOAT_EQ (s.delayRackFeedback, 0.5f); // parameter default, not the fallback
    EXPECT_FLOAT_EQ (s.reverbRackPredelay, 22.0f);
    EXPECT_FLOAT_EQ (s.tempoBpm, 120.0f);
    EXPECT_EQ (s.delayRackDivision, 5);
    EXPECT_TRUE (s.cab1On && s.cab2On && s.ampHighPass);
}
