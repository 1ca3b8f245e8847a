/*
 * Checks the text a rack knob shows for its parameter's current value, such as "250ms" or
 * "-12.0dB". A table covers the formats: apply() writes a parameter into a real processor's tree,
 * then rackValueText() is asked for the matching knob's text. A second test keeps one text
 * function across parameter changes to show that it reads the tree afresh. The last one uses small
 * hand-built trees in which parameters are absent or of an unexpected type.
 */
#include "UI/Pages/RackValueTexts.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

using orvLAB::ui::RackKnob;
using orvLAB::ui::rackValueText;

namespace
{
struct TextCase
{
    RackKnob knob;
    const char* parameterId;
    float plain;
    const char* expected;
};

// Sets the parameter, with sync on only for the division rows.
void apply (OrvVixAmpAudioProcessor& p, const TextCase& c)
{
    // All rows share one processor, so each row has to set the switch itself. Otherwise the
    // division rows would leave sync on for the delayRackTime row after them, which expects
    // "250ms".
    testutil::setPlain (p, "delayRackSync", juce::String (c.parameterId) == "delayRackDivision" ? 1.0f : 0.0f);
    testutil::setPlain (p, c.parameterId, c.plain);
}
} // namespace

TEST (RackValueTexts, EachKnobWritesItsParameterInTheRackFormat)
{
    OrvVixAmpAudioProcessor processor;
    // Decay is not linear: 0, 0.5 and 1 give 0.10, 4.00 and 10.00 seconds, where a straight line
    // would put 5.05 in the middle.
    const TextCase cases[] {
        { RackKnob::delayTime, "delayRackDivision", 5, "1/4" },
        { RackKnob::delayTime, "delayRackDivision", 13, "1/32" },
        { RackKnob::delayTime, "delayRackTime", 250, "250ms" },
        { RackKnob::delayFeedback, "delayRackFeedback", 1.5f, "150%" },
        { RackKnob::delayFeedback, "delayRackFeedback", 0.5f, "50%" },
        { RackKnob::delayFeedback, "delayRackFeedback", 0.01f, "1%" },
        { RackKnob::delayLevel, "delayRackLevel", -12, "-12.0dB" },
        { RackKnob::delayLevel, "delayRackLevel", 0, "0.0dB" },
        { RackKnob::reverbDecay, "reverbRackDecay", 0, "0.10s" },
        { RackKnob::reverbDecay, "reverbRackDecay", 0.5f, "4.00s" },
        { RackKnob::reverbDecay, "reverbRackDecay", 1, "10.00s" },
        { RackKnob::reverbHpf, "reverbRackHpf", 50, "50hz" },
        { RackKnob::reverbLpf, "reverbRackLpf", 6000, "6000hz" },
        { RackKnob::reverbPredelay, "reverbRackPredelay", 22, "22ms" },
        { RackKnob::chorusRate, "chorusRackRate", 0.15f, "0.15hz" },
        { RackKnob::delayMix, "delayRackMix", 0.5f, "50%" },
        { RackKnob::delayModDepth, "delayRackModDepth", 0.5f, "50%" },
        { RackKnob::reverbMix, "reverbRackMix", 0.5f, "50%" },
        { RackKnob::reverbTail, "reverbRackTail", 0.5f, "50%" },
        { RackKnob::chorusDepth, "chorusRackDepth", 0.5f, "50%" },
        { RackKnob::chorusMix, "chorusRackMix", 1.0f, "100%" },
    };
    for (const auto& c : cases)
    {
        apply (processor, c);
        EXPECT_EQ (rackValueText (processor.getValueTreeState(), c.knob), juce::String (c.expected))
            << c.parameterId << " at " << c.plain;
    }
}

TEST (RackValueTexts, TheDelayTimeTextFollowsTheSyncSwitchAtEachCall)
{
    OrvVixAmpAudioProcessor processor;
    // Made before any value is set and called twice below, so both texts come out right only if
    // the switch, time and division are read at the call.
    auto text = orvLAB::ui::makeRackValueText (processor.getValueTreeState(), RackKnob::delayTime);
    testutil::setPlain (processor, "delayRackTime", 480);
    testutil::setPlain (processor, "delayRackDivision", 8);
    testutil::setPlain (processor, "delayRackSync", 0);
    EXPECT_EQ (text(), "480ms");
    testutil::setPlain (processor, "delayRackSync", 1);
    EXPECT_EQ (text(), "1/8");
}

// A tree without the rack's parameters, and one whose feedback and mixes are of another type.
TEST (RackValueTexts, AMissingOrMistypedParameterGivesNoText)
{
    testutil::BareProcessor emptyOwner;
    juce::AudioProcessorValueTreeState empty (emptyOwner, nullptr, "T", {});
    // The cast reaches each knob only while they are numbered from 0 to rackKnobCount - 1 without
    // gaps.
    for (int k = 0; k < orvLAB::ui::rackKnobCount; ++k)
        EXPECT_TRUE (rackValueText (empty, (RackKnob) k).isEmpty()) << k;

    testutil::BareProcessor owner;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "delayRackSync", 1 }, "s", true));
    // Holds 50 on a 0 to 150 scale, while the percent format expects 0.5 for "50%". Read the same
    // way, 50 would come out as 5000%, so the text has to stay empty.
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "delayRackFeedback", 1 }, "f", 0, 150, 50));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "delayRackMix", 1 }, "m", 0, 100, 50));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "delayRackLevel", 1 }, "l", -12, 12, 3));
    juce::AudioProcessorValueTreeState mistyped (owner, nullptr, "T", std::move (layout));
    EXPECT_EQ (rackValueText (mistyped, RackKnob::delayFeedback), "");
    EXPECT_EQ (rackValueText (mistyped, RackKnob::delayMix), "");
    EXPECT_EQ (rackValueText (mistyped, RackKnob::delayTime), ""); // synced, but no division
    EXPECT_EQ (rackValueText (mistyped, RackKnob::delayLevel), "3.0dB"); // plain formats take any type
}
