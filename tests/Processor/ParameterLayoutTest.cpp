// The parameter table is a contract with saved states, presets and host automation: every
// row below is written out independently of the layout code.
#include <gtest/gtest.h>

#include "DSP/BuiltInCabIrs.h"
#include "Processor/ParameterLayout.h"
#include "Processor/PluginProcessor.h"
#include "TestHelpers.h"

namespace
{
enum Kind { F, B, I, C };

// One expected parameter. The position in the table matters as well as the content: rows are
// compared with the processor's parameters index by index, and expectedGroups refers to them by
// position.
struct Row
{
    const char* group;
    const char* id;
    const char* name;
    Kind kind;
    // Negative numbers serve as markers in two places. A max below 0 stands for the catalogue
    // size, as in the two cab index rows, so a row with a genuinely negative maximum could not be
    // written this way. An interval below 0, as for chorusRackRate, leaves interval and skew
    // unchecked.
    float min, max, interval, skew, def;
    const char* offText; // bool texts or "" for framework default; choices joined with '|'
    const char* onText;
    // Rows that leave this out are automatable; the ones that are not must say false as their last
    // value.
    bool automatable = true;
};

constexpr float cab2DefaultMarker = 999.0f; // the smaller of 7 and the catalogue size
// Each skew puts a chosen value at mid travel, by log(0.5) / log((centre - min) / (max - min)).
// For the delay time, 500 in 20 to 2000 gives log(0.5) / log(480 / 1980) = 0.48914. The two filter
// skews follow in the same way from 500 and 3000 in 20 to 20000.
constexpr float skewTime = 0.48914248f, skewHpf = 0.18589509f, skewLpf = 0.36427587f;

// clang-format off
const Row rows[] = {
    { "general", "inputGain", "Input", F, -30, 30, 0.01f, 1, 0, "", "" },
    { "general", "outputGain", "Output", F, -30, 30, 0.1f, 1, 0, "", "" },
    { "general", "gateThreshold", "Gate", F, -100, 0, 0.1f, 1, 0, "", "" },
    { "general", "tabBypassPedals", "Pedals Bypass", B, 0, 1, 1, 1, 0, "", "" },
    { "general", "tabBypassAmp", "Amps Bypass", B, 0, 1, 1, 1, 0, "", "" },
    { "general", "tabBypassCab", "Cabs Bypass", B, 0, 1, 1, 1, 0, "", "" },
    { "general", "tabBypassSfx", "Racks Bypass", B, 0, 1, 1, 1, 0, "", "" },
    { "amps", "channelSwitch", "Amp Selected", B, 0, 1, 1, 1, 0, "CLEAN", "CRUNCH" },
    { "amps", "ampCh1Vol1", "CLEAN Vol1", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh1Vol2", "CLEAN Vol2", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh1Bass", "CLEAN Bass", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh1Mid", "CLEAN Mid", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh1Treble", "CLEAN Treble", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh1Master", "CLEAN Master", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh1Presence", "CLEAN Presence", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh1Depth", "CLEAN Depth", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh1Output", "CLEAN Output", F, -30, 30, 0.1f, 1, 0, "", "" },
    { "amps", "ampCh1Bright", "CLEAN Bright", B, 0, 1, 1, 1, 0, "", "" },
    { "amps", "ampCh1HPF", "CLEAN HPF", B, 0, 1, 1, 1, 1, "", "" },
    { "amps", "ampCh1SagOn", "CLEAN SAG", B, 0, 1, 1, 1, 0, "", "" },
    { "amps", "ampCh1Djent", "CLEAN Tight", B, 0, 1, 1, 1, 0, "", "" },
    { "amps", "ampCh2Gain", "CRUNCH Gain 1", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh2Bloom", "CRUNCH Gain 2", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh2Bass", "CRUNCH Bass", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh2Mid", "CRUNCH Mid", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh2Treble", "CRUNCH Treble", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh2Master", "CRUNCH Master", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh2Presence", "CRUNCH Presence", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh2Depth", "CRUNCH Depth", F, 0, 10, 0, 1, 5, "", "" },
    { "amps", "ampCh2Output", "CRUNCH Output", F, -30, 30, 0.1f, 1, 0, "", "" },
    { "amps", "ampCh2Bright", "CRUNCH Bright", B, 0, 1, 1, 1, 0, "", "" },
    { "amps", "ampCh2HPF", "CRUNCH HPF", B, 0, 1, 1, 1, 1, "", "" },
    { "amps", "ampCh2SagOn", "CRUNCH SAG", B, 0, 1, 1, 1, 0, "", "" },
    { "amps", "ampCh2Djent", "CRUNCH Tight", B, 0, 1, 1, 1, 0, "", "" },
    { "amps", "ampCh1PowerAmp6L6", "CLEAN Power Amp", B, 0, 1, 1, 1, 0, "EL84", "6973" },
    { "amps", "ampCh2PowerAmp6L6", "CRUNCH Power Amp", B, 0, 1, 1, 1, 0, "EL84", "6973" },
    { "delay", "delayRackSync", "ECO Delay Sync", B, 0, 1, 1, 1, 0, "", "" },
    { "delay", "delayRackTime", "ECO Delay Time", F, 20, 2000, 1, skewTime, 250, "", "" },
    { "delay", "delayRackFeedback", "ECO Delay Feedback", F, 0.01f, 1.5f, 0.001f, 1, 0.5f, "", "" },
    { "delay", "delayRackModMode", "ECO Delay Modulation Type", B, 0, 1, 1, 1, 0, "Chorus", "Vibrato" },
    { "delay", "delayRackModDepth", "ECO Delay Modulation Depth", F, 0, 1, 0.01f, 1, 0.5f, "", "" },
    { "delay", "delayRackStereoMode", "ECO Delay Mono or Stereo", B, 0, 1, 1, 1, 1, "Mono", "Stereo" },
    { "delay", "delayRackMix", "ECO Delay Mix", F, 0, 1, 0.01f, 1, 0.25f, "", "" },
    { "delay", "delayRackLevel", "ECO Delay Level", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "delay", "delayRackOn", "ECO Delay Power", B, 0, 1, 1, 1, 0, "", "" },
    { "delay", "delayRackDivision", "ECO Delay Division", C, 0, 13, 1, 1, 5,
      "1/1|1/2D|1/2|1/2T|1/4D|1/4|1/4T|1/8D|1/8|1/8T|1/16D|1/16|1/16T|1/32", "" },
    { "reverb", "reverbRackPredelay", "WLV Reverb Predelay", F, 0, 200, 1, 1, 22, "", "" },
    { "reverb", "reverbRackDecay", "WLV Reverb Decay", F, 0, 1, 0.01f, 1, 0.5f, "", "" },
    { "reverb", "reverbRackTail", "WLV Reverb Tail", F, 0, 1, 0.01f, 1, 0, "", "" },
    { "reverb", "reverbRackHpf", "WLV Reverb HPF", F, 20, 20000, 1, skewHpf, 50, "", "" },
    { "reverb", "reverbRackLpf", "WLV Reverb LPF", F, 20, 20000, 1, skewLpf, 6000, "", "" },
    { "reverb", "reverbRackMix", "WLV Reverb Mix", F, 0, 1, 0.01f, 1, 0.25f, "", "" },
    { "reverb", "reverbRackOn", "WLV Reverb Power", B, 0, 1, 1, 1, 0, "", "" },
    { "chorus", "chorusRackRate", "DD Chorus Rate", F, 0.1f, 5, -1, -1, 0.15f, "", "" },
    { "chorus", "chorusRackDepth", "DD Chorus Depth", F, 0, 1, 0.01f, 1, 0.25f, "", "" },
    { "chorus", "chorusRackMix", "DD Chorus Mix", F, 0, 1, 0.01f, 1, 0.5f, "", "" },
    { "chorus", "chorusRackPrePost", "DD Chorus Pre or Post", B, 0, 1, 1, 1, 1, "Pre", "Post" },
    { "chorus", "chorusRackOn", "DD Chorus Power", B, 0, 1, 1, 1, 0, "", "" },
    { "pedals", "snapPedalSensitivity", "SNAPPER Squash", F, 0, 10, 0.01f, 1, 5, "", "" },
    { "pedals", "snapPedalSnap", "SNAPPER Snap", F, 0, 100, 0.1f, 1, 50, "", "" },
    { "pedals", "snapPedalOutput", "SNAPPER Level", F, -16, 16, 0.1f, 1, 0, "", "" },
    { "pedals", "snapPedalOn", "SNAPPER Power", B, 0, 1, 1, 1, 0, "", "" },
    { "pedals", "elegantePedalDrive", "ELEGANTE Drive", F, 0, 10, 0.01f, 1, 5, "", "" },
    { "pedals", "elegantePedalTone", "ELEGANTE Tone", F, 0, 10, 0.01f, 1, 5, "", "" },
    { "pedals", "elegantePedalBite", "ELEGANTE Bite", F, 0, 10, 0.01f, 1, 5, "", "" },
    { "pedals", "elegantePedalLevel", "ELEGANTE Level", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "pedals", "elegantePedalOn", "ELEGANTE Power", B, 0, 1, 1, 1, 0, "", "" },
    { "pedals", "morsoPedalDrive", "MORSO Drive", F, 0, 10, 0.01f, 1, 5, "", "" },
    { "pedals", "morsoPedalLevel", "MORSO Level", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "pedals", "morsoPedalType", "MORSO Mode", B, 0, 1, 1, 1, 0, "UREI", "ORV" },
    { "pedals", "morsoPedalOn", "MORSO Power", B, 0, 1, 1, 1, 0, "", "" },
    { "cabs", "cab1Index", "Cab 1", I, 1, -1, 1, 1, 1, "", "", false },
    { "cabs", "cab2Index", "Cab 2", I, 1, -1, 1, 1, cab2DefaultMarker, "", "", false },
    { "cabs", "cab1On", "Cab 1 Power", B, 0, 1, 1, 1, 1, "", "" },
    { "cabs", "cab1PhaseFlip", "Cab 1 Phase", B, 0, 1, 1, 1, 0, "Normal", "Flip" },
    { "cabs", "cab1Vol", "Cab 1 Level", F, -60, 10, 0.1f, 1, 0, "", "" },
    { "cabs", "cab1Delay", "Cab 1 Delay", F, 0, 2, 0.001f, 1, 0, "", "" },
    { "cabs", "cab2On", "Cab 2 Power", B, 0, 1, 1, 1, 1, "", "" },
    { "cabs", "cab2PhaseFlip", "Cab 2 Phase", B, 0, 1, 1, 1, 0, "Normal", "Flip" },
    { "cabs", "cab2Vol", "Cab 2 Level", F, -60, 10, 0.1f, 1, 0, "", "" },
    { "cabs", "cab2Delay", "Cab 2 Delay", F, 0, 2, 0.001f, 1, 0, "", "" },
    { "cabs", "cabBlend", "Cab XY Blender", F, 0, 1, 0.01f, 1, 0, "", "" },
    { "cabs", "shortRoomMix", "Room Level", F, 0, 1, 0.01f, 1, 0, "", "" },
    { "cabs", "cabBypass", "Bypass Cabs", B, 0, 1, 1, 1, 0, "", "" },
    { "eq", "unmudOn", "UNMUD Power", B, 0, 1, 1, 1, 0, "", "" },
    { "eq", "unmudThresh", "UNMUD Threshold", F, -24, 0, 0.1f, 1, -6, "", "" },
    { "eq", "cabEqHPF", "EQ HPF", F, 20, 400, 1, 0.3f, 80, "", "" },
    { "eq", "cabEqLPF", "EQ LPF", F, 1000, 20000, 1, 0.3f, 9000, "", "" },
    { "eq", "eq60", "EQ 60 Hz", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "eq", "eq125", "EQ 125 Hz", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "eq", "eq250", "EQ 250 Hz", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "eq", "eq500", "EQ 500 Hz", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "eq", "eq1k", "EQ 1000 Hz", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "eq", "eq2k", "EQ 2000 Hz", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "eq", "eq4k", "EQ 4000 Hz", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "eq", "eq8k", "EQ 8000 Hz", F, -12, 12, 0.1f, 1, 0, "", "" },
    { "eq", "cabEqBypass", "EQ Power", B, 0, 1, 1, 1, 1, "On", "Off" },
    { "advanced", "safeMode", "Limiter", B, 0, 1, 1, 1, 0, "", "" },
    { "advanced", "hpfInputNew", "Input Hi-pass", F, 10, 1000, 1, 1, 140, "", "", false },
    { "advanced", "preampLowPassFreq", "Preamp Low-pass", F, 1000, 20000, 1, 1, 5500, "", "", false },
    { "advanced", "preampHighPassFreq", "Preamp Hi-pass", F, 10, 1000, 1, 1, 130, "", "", false },
    { "advanced", "monoStereoMode", "Channel Mode (ignored in mono)", C, 0, 1, 1, 1, 0, "Dual Mono|Stereo", "" },
};
// clang-format on

const struct
{
    const char* id;
    const char* name;
    // Both ends are included, so a group has last - first + 1 members: pedals, 59 to 71, has 13.
    // The ranges follow on from one another without gaps up to 102, and inserting a row shifts
    // every later group.
    int first, last; // 1-based table positions
} expectedGroups[] = {
    { "general", "General", 1, 7 },  { "amps", "Amps", 8, 36 },     { "delay", "Delay", 37, 46 },
    { "reverb", "Reverb", 47, 53 },  { "chorus", "Chorus", 54, 58 }, { "pedals", "Pedals", 59, 71 },
    { "cabs", "Cabs", 72, 84 },      { "eq", "EQ", 85, 97 },        { "advanced", "Advanced", 98, 102 },
};

// A parameter tree built for a catalogue size of the test's choosing, so that the index ranges can
// be checked for sizes other than that of the built-in catalogue.
struct Tree
{
    explicit Tree (int catalogueSize)
        : tree (processor, nullptr, "OrvVixAmpParameters", orv::params::createLayoutForCatalogueSize (catalogueSize))
    {
    }

    // Must stay declared before the tree: members are constructed in this order and destroyed in
    // reverse, and the tree refers to the processor for its whole life.
    testutil::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree;
};
} // namespace

TEST (ParameterLayout, EveryRowMatchesTheTable)
{
    OrvVixAmpAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Both sizes are asserted, not just expected, because the loop below indexes the two arrays up
    // to 102 and would read past the end of a shorter one.
    ASSERT_EQ (params.size(), 102);
    ASSERT_EQ (std::size (rows), (size_t) 102);

    // The index range starts at 1, so an empty catalogue still gets an upper bound of 1 rather
    // than 0.
    const int cabMax = std::max (1, (int) builtInCabIrs().size());

    for (int i = 0; i < 102; ++i)
    {
        const Row& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        // The argument is a maximum length, set far above any name in the table so that a
        // shortened name is never compared.
        EXPECT_EQ (p->getName (1000), row.name);
        EXPECT_EQ (p->getLabel(), "");
        // gateThreshold alone carries version hint 1. The hint is part of what a host may see of a
        // parameter, so the other rows must keep 0.
        EXPECT_EQ (p->getVersionHint(), juce::String (row.id) == "gateThreshold" ? 1 : 0);
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        const float max = row.max < 0 ? (float) cabMax : row.max;
        // With 26 entries the second cab starts at 7; with 3 it starts at 3, so the default never
        // lies beyond the range. Comparing floats with == is fine here because the row holds the
        // very same constant.
        const float def = row.def == cab2DefaultMarker ? (float) std::min (7, cabMax) : row.def;
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, max);
        // A zero-width range (an empty catalogue) has no normalised form in JUCE: only the
        // bounds are checked then.
        if (range.end > range.start)
        {
            // The default is stored normalised, so it is converted back to plain units and snapped
            // to the interval before the comparison. That removes the small rounding error of the
            // round trip, which matters most on the skewed ranges.
            EXPECT_NEAR (range.snapToLegalValue (range.convertFrom0to1 (p->getDefaultValue())), def, 1.0e-4f);
        }

        switch (row.kind)
        {
            case F:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                // chorusRackRate is left out here, as its mapping is not described by an interval
                // and a skew. SkewedRangesHitTheirMidTravelValues checks its curve by points
                // instead.
                if (row.interval >= 0)
                {
                    EXPECT_FLOAT_EQ (range.interval, row.interval);
                    EXPECT_NEAR (range.skew, row.skew, 1.0e-6f);
                }
                break;
            case B:
            {
                auto* b = dynamic_cast<juce::AudioParameterBool*> (p);
                ASSERT_NE (b, nullptr);
                // A row with an empty text expects the framework's own Off and On. Otherwise both
                // texts are compared, the first for 0 and the second for 1.
                if (*row.offText != 0)
                {
                    EXPECT_EQ (p->getText (0.0f, 100), row.offText);
                    EXPECT_EQ (p->getText (1.0f, 100), row.onText);
                }
                else
                {
                    EXPECT_EQ (p->getText (0.0f, 100), "Off");
                    EXPECT_EQ (p->getText (1.0f, 100), "On");
                }
                break;
            }
            case I:
                // Only the type is left to check: the bounds and the default were compared above
                // for every kind.
                ASSERT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr);
                break;
            case C:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (c, nullptr);
                // Joining the choices checks their wording, number and order in one comparison.
                // The order matters because the value is an index: 5 in the division list is 1/4,
                // counting from 0.
                EXPECT_EQ (c->choices.joinIntoString ("|"), row.offText);
                break;
            }
        }
    }
}

TEST (ParameterLayout, NineGroupsInOrderWithTheirMembers)
{
    OrvVixAmpAudioProcessor processor;
    // Passing false asks for the direct subgroups only. Together with the isEmpty() check below it
    // shows that the grouping is one level deep.
    const auto groups = static_cast<juce::AudioProcessor&> (processor).getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 9);

    for (int g = 0; g < 9; ++g)
    {
        SCOPED_TRACE (expectedGroups[g].id);
        EXPECT_EQ (groups[g]->getID(), expectedGroups[g].id);
        EXPECT_EQ (groups[g]->getName(), expectedGroups[g].name);
        EXPECT_EQ (groups[g]->getSeparator(), "/");
        EXPECT_TRUE (groups[g]->getSubgroups (false).isEmpty());
        const auto members = groups[g]->getParameters (false);
        ASSERT_EQ (members.size(), expectedGroups[g].last - expectedGroups[g].first + 1);
        // Turns the 1-based position into an array index: amps starts at 8, so its first member is
        // compared with rows[7], channelSwitch.
        for (int k = 0; k < members.size(); ++k)
            EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (members[k])->getParameterID(),
                       rows[expectedGroups[g].first - 1 + k].id);
    }
}

TEST (ParameterLayout, ExactlyFiveParametersAreNotAutomatable)
{
    OrvVixAmpAudioProcessor processor;
    juce::StringArray notAutomatable;
    for (auto* p : processor.getParameters())
        if (! p->isAutomatable())
            notAutomatable.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    // The joined string fixes the order too, which is that of the processor's parameter list.
    EXPECT_EQ (notAutomatable.joinIntoString (","), "cab1Index,cab2Index,hpfInputNew,preampLowPassFreq,preampHighPassFreq");
}

TEST (ParameterLayout, SkewedRangesHitTheirMidTravelValues)
{
    OrvVixAmpAudioProcessor processor;
    struct Case
    {
        const char* id;
        float normalised, plain;
    } cases[] = {
        { "delayRackTime", 0.5f, 500.0f },  { "reverbRackHpf", 0.5f, 500.0f },  { "reverbRackLpf", 0.5f, 3000.0f },
        { "chorusRackRate", 0.5f, 0.5f },   { "chorusRackRate", 0.25f, 0.3f },  { "chorusRackRate", 0.75f, 2.75f },
        { "chorusRackRate", 1.0f, 5.0f },   { "chorusRackRate", 0.0f, 0.1f },   { "reverbRackPredelay", 0.5f, 100.0f },
        { "ampCh1Bass", 0.5f, 5.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        auto* p = testutil::param (processor, c.id);
        // A pure conversion: the parameter itself is not moved, so the cases cannot affect each
        // other.
        EXPECT_NEAR (p->convertFrom0to1 (c.normalised), c.plain, 1.0e-3f);
    }
}

TEST (ParameterLayout, FeedbackCannotGoBelowItsFloor)
{
    OrvVixAmpAudioProcessor processor;
    auto* p = testutil::param (processor, "delayRackFeedback");
    // Normalised 0 is the lowest position a host can ask for, and it must land on the range's
    // start of 0.01 instead of on no feedback at all.
    p->setValueNotifyingHost (0.0f);
    EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), 0.01f, 1.0e-6f);
}

TEST (ParameterLayout, DefaultSwitchStates)
{
    OrvVixAmpAudioProcessor processor;
    // Every bool missing from this list must start off, so a new switch that defaults to on has to
    // be added here as well as to the table.
    const juce::StringArray onByDefault { "ampCh1HPF", "ampCh2HPF", "delayRackStereoMode", "chorusRackPrePost",
                                          "cab1On", "cab2On", "cabEqBypass" };
    for (auto* raw : processor.getParameters())
    {
        if (auto* b = dynamic_cast<juce::AudioParameterBool*> (raw))
        {
            EXPECT_EQ (b->get(), onByDefault.contains (b->getParameterID())) << b->getParameterID();
        }
    }

    // The stored value is true, yet the text is Off: this switch says whether the EQ is bypassed,
    // and its texts are reversed to read as the EQ's power state.
    EXPECT_EQ (testutil::param (processor, "cabEqBypass")->getCurrentValueAsText(), "Off");
    // The default of 0 is the top of the gate's -100 to 0 range and is shown as a word rather than
    // a number, in capitals unlike the framework's Off.
    EXPECT_EQ (testutil::param (processor, "gateThreshold")->getCurrentValueAsText(), "OFF");
    EXPECT_EQ (testutil::param (processor, "delayRackDivision")->getCurrentValueAsText(), "1/4");
    EXPECT_EQ (testutil::param (processor, "monoStereoMode")->getCurrentValueAsText(), "Dual Mono");
}

// The upper bound is max(1, size) and the second cab's default is the smaller of 7 and that bound.
// The cases cover an empty catalogue, both sides of the limit at 7, and 7 itself.
TEST (ParameterLayout, CabIndexRangeFollowsTheCatalogueSize)
{
    struct Case
    {
        int catalogue, expectedMax, expectedDefault2;
    } cases[] = { { 0, 1, 1 }, { 1, 1, 1 }, { 3, 3, 3 }, { 7, 7, 7 }, { 26, 26, 7 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.catalogue);
        Tree t (c.catalogue);
        auto* cab1 = dynamic_cast<juce::AudioParameterInt*> (t.tree.getParameter ("cab1Index"));
        auto* cab2 = dynamic_cast<juce::AudioParameterInt*> (t.tree.getParameter ("cab2Index"));
        ASSERT_NE (cab1, nullptr);
        ASSERT_NE (cab2, nullptr);
        EXPECT_EQ (cab1->getRange().getStart(), 1);
        EXPECT_EQ (cab1->getRange().getEnd(), c.expectedMax);
        EXPECT_EQ (cab2->getRange().getEnd(), c.expectedMax);
        // Also with an empty or one-entry catalogue: both indices are 1.
        EXPECT_EQ (cab1->get(), 1);
        EXPECT_EQ (cab2->get(), c.expectedDefault2);
        // The cast to the base class is needed because AudioParameterInt makes its own
        // getDefaultValue() private. The stored default is compared in addition to the current
        // value, since a reset to default uses the former.
        EXPECT_EQ ((int) std::lround (cab1->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (cab1)->getDefaultValue())), 1);
        EXPECT_EQ ((int) std::lround (cab2->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (cab2)->getDefaultValue())), c.expectedDefault2);
    }
}

TEST (ParameterLayout, IdsAreUniqueAndCaseExact)
{
    OrvVixAmpAudioProcessor processor;
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    juce::StringArray unique (ids);
    // The argument false means that case is not ignored, so ids differing only in case would count
    // as two.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), 102);
    EXPECT_NE (processor.getValueTreeState().getParameter ("cabEqHPF"), nullptr);
    // The two high-pass ids are spelled differently, HPF for the cab EQ and Hpf for the reverb.
    // Lookup is by exact spelling, so making them uniform would break the link to saved states and
    // automation.
    EXPECT_EQ (processor.getValueTreeState().getParameter ("cabEqHpf"), nullptr);
    EXPECT_NE (processor.getValueTreeState().getParameter ("reverbRackHpf"), nullptr);
    EXPECT_EQ (processor.getValueTreeState().getParameter ("reverbRackHPF"), nullptr);
}
