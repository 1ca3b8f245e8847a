// Value texts both ways, family by family, through the real parameters (what hosts see).
#include <gtest/gtest.h>

#include "Processor/ParameterValueTexts.h"
#include "TestHelpers.h"

namespace
{
// One row for value to text. The plain value is in the parameter's own units, not 0 to 1; for a
// choice it is the index.
struct TextCase
{
    const char* id;
    float plain;
    const char* text;
};

// The reverse direction, with the text first so that a row reads from input to result.
struct ParseCase
{
    const char* id;
    const char* text;
    float plain;
};

// The framework builds a new fixture for each test, so every test starts with a fresh processor.
// Both helpers pass through the 0 to 1 form, so they cover the range conversion together with the
// text functions.
class ValueTexts : public ::testing::Test
{
protected:
    // The formatter sees the value after its trip through 0 to 1, not the number in the table. The
    // length limit is far above the expected texts, so it does not cut them.
    juce::String textOf (const char* id, float plain)
    {
        auto* p = testutil::param (processor, id);
        return p->getText (p->convertTo0to1 (plain), 1024);
    }

    // What the parameter would take from a typed text (clamped and snapped, as hosts see it).
    float plainFrom (const char* id, const char* text)
    {
        auto* p = testutil::param (processor, id);
        return p->convertFrom0to1 (p->getValueForText (text));
    }

    OrvVixAmpAudioProcessor processor;
};
} // namespace

TEST_F (ValueTexts, ValueToTextByFamily)
{
    // The rows sit on the edges of each format. A tiny negative gain of -0.004 must not print a
    // minus sign, and on the gate it already reads OFF, while -0.1 is shown as a number. Decay is
    // not a straight line: halfway gives 4.00 s, where a line from 0.10 to 10.00 would give 5.05.
    // The bypass switch reads inverted, so 1 is Off.
    const TextCase cases[] = {
        // dB, 2 decimals
        { "inputGain", -0.004f, "0.00 dB" }, { "inputGain", -6.0f, "-6.00 dB" }, { "outputGain", 12.3f, "12.30 dB" },
        { "cab1Vol", -60.0f, "-60.00 dB" }, { "unmudThresh", -6.0f, "-6.00 dB" },
        // gate dB
        { "gateThreshold", 0.0f, "OFF" }, { "gateThreshold", -0.004f, "OFF" }, { "gateThreshold", -40.0f, "-40.0 dB" },
        { "gateThreshold", -0.1f, "-0.1 dB" },
        // knob percent (ties go to the even number)
        { "ampCh1Bass", 5.0f, "50 %" }, { "ampCh1Bass", 5.25f, "52 %" }, { "ampCh2Gain", 10.0f, "100 %" },
        { "snapPedalSensitivity", 0.0f, "0 %" },
        // whole ms, ms 3 decimals
        { "delayRackTime", 250.0f, "250 ms" }, { "reverbRackPredelay", 22.0f, "22 ms" }, { "cab1Delay", 0.5f, "0.500 ms" },
        // percent of 1
        { "delayRackFeedback", 0.5f, "50 %" }, { "delayRackFeedback", 1.5f, "150 %" }, { "cabBlend", 1.0f, "100 %" },
        { "shortRoomMix", 0.25f, "25 %" },
        // whole percent
        { "snapPedalSnap", 50.0f, "50 %" },
        // decay seconds
        { "reverbRackDecay", 0.0f, "0.10 s" }, { "reverbRackDecay", 0.5f, "4.00 s" }, { "reverbRackDecay", 1.0f, "10.00 s" },
        // Hz
        { "reverbRackLpf", 6000.0f, "6000 Hz" }, { "cabEqLPF", 9000.0f, "9000 Hz" }, { "cabEqHPF", 80.0f, "80 Hz" },
        { "chorusRackRate", 0.15f, "0.15 Hz" },
        // own bool texts
        { "channelSwitch", 0.0f, "CLEAN" }, { "channelSwitch", 1.0f, "CRUNCH" }, { "cabEqBypass", 1.0f, "Off" },
        { "cabEqBypass", 0.0f, "On" }, { "morsoPedalType", 1.0f, "ORV" }, { "ampCh2PowerAmp6L6", 1.0f, "6973" },
        // choices
        { "delayRackDivision", 13.0f, "1/32" }, { "monoStereoMode", 1.0f, "Stereo" },
    };
    for (auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.plain), c.text) << c.id << " at " << c.plain;
}

TEST_F (ValueTexts, TextToValueByFamily)
{
    // A bare number on a knob is read in two ways: 5 stays 5, but 70 is taken as percent and gives
    // 7. Results are then held to the range, so 200 % feedback ends at 1.5 and 0 is lifted to
    // 0.01. Text with no number counts as 0.
    const ParseCase cases[] = {
        { "inputGain", "-6 dB", -6.0f }, { "inputGain", "-6dB", -6.0f }, { "inputGain", "+3db", 3.0f },
        { "inputGain", "abc", 0.0f },
        { "gateThreshold", "off", 0.0f }, { "gateThreshold", " OFF ", 0.0f }, { "gateThreshold", "-40 dB", -40.0f },
        { "ampCh1Bass", "50 %", 5.0f }, { "ampCh1Bass", "50%", 5.0f }, { "ampCh1Bass", "5", 5.0f },
        { "ampCh1Bass", "70", 7.0f }, { "ampCh1Bass", "150 %", 10.0f }, { "ampCh1Bass", "junk", 0.0f },
        { "delayRackFeedback", "50 %", 0.5f }, { "delayRackFeedback", "0", 0.01f }, { "delayRackFeedback", "200 %", 1.5f },
        { "cabBlend", "150", 1.0f }, { "reverbRackMix", "25", 0.25f },
        { "reverbRackDecay", "4 s", 0.5f }, { "reverbRackDecay", "4sec", 0.5f }, { "reverbRackDecay", "0.1 s", 0.0f },
        { "reverbRackLpf", "6 kHz", 6000.0f }, { "reverbRackLpf", "6000 Hz", 6000.0f }, { "reverbRackLpf", "6000", 6000.0f },
        { "cabEqLPF", "9000 Hz", 9000.0f }, { "chorusRackRate", "0.15 Hz", 0.15f },
        { "delayRackTime", "250 ms", 250.0f }, { "cab1Delay", "0.500 ms", 0.5f }, { "snapPedalSnap", "30 %", 30.0f },
    };
    // The comparison allows a small error because the parsed value goes to 0 to 1 and back in
    // float.
    for (auto& c : cases)
        EXPECT_NEAR (plainFrom (c.id, c.text), c.plain, 1.0e-3f) << c.id << " from \"" << c.text << "\"";
}

// The order matters for the bypass switch, where On must give 0. If the general words came first,
// On would be read as 1, as it is for safeMode. Words a switch does not own, such as true on
// channelSwitch, still work through the second step.
TEST_F (ValueTexts, SwitchesReadTheirOwnTextsBack)
{
    // Own texts first (ignoring case), then the framework's on/off/yes/no/true/false and numbers.
    const ParseCase cases[] = {
        { "cabEqBypass", "On", 0.0f },       { "cabEqBypass", "Off", 1.0f },     { "cabEqBypass", "on", 0.0f },
        { "cabEqBypass", "OFF", 1.0f },      { "channelSwitch", "CRUNCH", 1.0f }, { "channelSwitch", "clean", 0.0f },
        { "delayRackModMode", "Vibrato", 1.0f }, { "delayRackModMode", "Chorus", 0.0f },
        { "delayRackStereoMode", "Stereo", 1.0f }, { "delayRackStereoMode", "mono", 0.0f },
        { "chorusRackPrePost", "Post", 1.0f }, { "chorusRackPrePost", "Pre", 0.0f },
        { "morsoPedalType", "ORV", 1.0f },   { "morsoPedalType", "UREI", 0.0f },
        { "cab2PhaseFlip", "Flip", 1.0f },   { "cab2PhaseFlip", "Normal", 0.0f },
        { "ampCh1PowerAmp6L6", "6973", 1.0f }, { "ampCh1PowerAmp6L6", "EL84", 0.0f },
        { "channelSwitch", "true", 1.0f },   { "channelSwitch", "no", 0.0f },    { "channelSwitch", "1", 1.0f },
        { "safeMode", "On", 1.0f },          { "safeMode", "Off", 0.0f },        { "safeMode", "0", 0.0f },
    };
    // Compared exactly, as a switch must land on 0 or 1 and not merely close to it.
    for (auto& c : cases)
        EXPECT_EQ (plainFrom (c.id, c.text), c.plain) << c.id << " from \"" << c.text << "\"";
}

// Trailing letters and the percent sign are dropped, known unit or not, so 3x gives 3. What is
// left must be one plain number: a sign may only lead, so 5- gives 0, and 1e3 gives 0 because its
// letter sits inside. Failure and a real zero look the same to the caller.
TEST (ParseValueText, TolerantParser)
{
    struct Case
    {
        const char* text;
        float value;
    } cases[] = {
        { "abc", 0.0f }, { "1e3", 0.0f }, { "5-", 0.0f }, { "1.2.3", 0.0f }, { ".", 0.0f }, { "-.5", -0.5f },
        { "  12.5 ms ", 12.5f }, { "3x", 3.0f }, { "2 sec", 2.0f }, { "7s", 7.0f }, { "-", 0.0f }, { "", 0.0f },
        { "+4", 4.0f }, { "4+", 0.0f }, { "50%", 50.0f }, { "10 DB", 10.0f },
    };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ (orv::texts::parseValueText (c.text), c.value) << "\"" << c.text << "\"";
}

TEST (ChorusRateRange, TwoStraightHalvesOnAHundredthGrid)
{
    using namespace orv::texts;
    EXPECT_FLOAT_EQ (chorusRateFrom0to1 (0.1f, 5.0f, 0.25f), 0.3f);
    EXPECT_FLOAT_EQ (chorusRateFrom0to1 (0.1f, 5.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ (chorusRateFrom0to1 (0.1f, 5.0f, 0.75f), 2.75f);
    // A position above 1 is held at the end of the range.
    EXPECT_FLOAT_EQ (chorusRateFrom0to1 (0.1f, 5.0f, 2.0f), 5.0f);
    // The values lie on both sides of the joint at 0.5 and on it, so both halves of the inverse
    // are checked.
    for (float v : { 0.1f, 0.3f, 0.5f, 1.0f, 4.99f })
        EXPECT_NEAR (chorusRateFrom0to1 (0.1f, 5.0f, chorusRateTo0to1 (0.1f, 5.0f, v)), v, 1.0e-5f);
    // A tie goes up here, unlike the knob percent texts; rounding to even would give 0.12.
    EXPECT_FLOAT_EQ (chorusRateSnap (0.1f, 5.0f, 0.125f), 0.13f);
    EXPECT_FLOAT_EQ (chorusRateSnap (0.1f, 5.0f, 7.0f), 7.0f); // no clamping
}
