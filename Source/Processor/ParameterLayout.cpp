/*
 * Builds the parameter layout from one table of plain rows. buildSpecs() describes each parameter
 * as a ParamSpec, specs() keeps that table for the life of the process, and makeParameter() turns
 * a row into the JUCE object of its kind, with the range from rangeFor() and the value texts from
 * orv::texts. createLayoutForCatalogueSize() hangs new parameters in their groups, while
 * allParameterIds() lists the IDs straight from the table. The layout is ordered by group and the
 * ID list by row, so the rows have to stay sorted by group for the two orders to match.
 */
#include "Processor/ParameterLayout.h"

#include "Processor/ParameterValueTexts.h"

#include <cmath>

namespace orv::params
{
namespace
{
using texts::Family;
using texts::PercentClamp;

struct GroupSpec
{
    const char* id;
    const char* name;
};

// ParamSpec::group is a position in this array, so inserting or moving an entry puts parameters
// into another group unless the numbers in buildSpecs() change with it. The order here is also the
// order in which the groups enter the layout.
const GroupSpec groups[] = {
    { "general", "General" }, { "amps", "Amps" },   { "delay", "Delay" },
    { "reverb", "Reverb" },   { "chorus", "Chorus" }, { "pedals", "Pedals" },
    { "cabs", "Cabs" },       { "eq", "EQ" },       { "advanced", "Advanced" },
};

// Selects the JUCE class in makeParameter() and with it the fields that count: the int kind
// ignores start, end and defaultValue, while the bool and choice kinds ignore the range.
enum class Kind { floatParam, boolParam, intParam, choiceParam };

// Skew source for float ranges.
enum class Skew { linear, fixed, fromCentre, chorusRate };

// One table row. It is an aggregate, so the short brace form used below sets group, id, name and
// kind and leaves the rest at the defaults written here. The strings are bare pointers and have to
// live as long as the static table, as string literals do.
struct ParamSpec
{
    int group;
    const char* id;
    const char* name;
    Kind kind;
    // An interval of 0 lets the value move continuously.
    float start = 0, end = 1, interval = 0;
    Skew skew = Skew::linear;
    float skewValue = 1; // the skew itself (fixed) or the mid-travel value (fromCentre)
    // In the parameter's own units rather than 0..1: 0 or 1 for a switch, a zero-based position
    // for a choice.
    float defaultValue = 0;
    Family family = Family::none;
    PercentClamp clamp = PercentClamp::none;
    // Set both texts or neither: makeParameter() tests only falseText to decide whether the pair
    // replaces JUCE's own bool texts.
    const char* falseText = nullptr;
    const char* trueText = nullptr;
    bool automatable = true;
};

// The other float helpers end here. The trailing arguments are positional, so a row that only
// wants automatable = false has to spell out skew, skewValue and clamp first, as the filter rows
// of the advanced group do.
ParamSpec fl (int g, const char* id, const char* name, float s, float e, float step, float def, Family fam,
              Skew skew = Skew::linear, float skewValue = 1, PercentClamp clamp = PercentClamp::none,
              bool automatable = true)
{
    ParamSpec p { g, id, name, Kind::floatParam };
    p.start = s; p.end = e; p.interval = step; p.defaultValue = def; p.family = fam;
    p.skew = skew; p.skewValue = skewValue; p.clamp = clamp; p.automatable = automatable;
    return p;
}

// An amp knob: 0..10, continuous, centre 5 (skew exactly 1).
ParamSpec knob (int g, const char* id, const char* name)
{
    return fl (g, id, name, 0, 10, 0, 5, Family::knobPercent, Skew::fromCentre, 5);
}

// Same travel and default as knob(), but snapped to steps of 0.01, a tenth of a percent of the
// travel, and fixed to group 5.
ParamSpec pedalKnob (const char* id, const char* name)
{
    return fl (5, id, name, 0, 10, 0.01f, 5, Family::knobPercent);
}

ParamSpec sw (int g, const char* id, const char* name, bool def, const char* falseText = nullptr,
              const char* trueText = nullptr)
{
    ParamSpec p { g, id, name, Kind::boolParam };
    p.defaultValue = def ? 1.0f : 0.0f; p.falseText = falseText; p.trueText = trueText;
    return p;
}

// The default is fixed at 0 dB, so the range has to contain 0. A row that starts elsewhere calls
// fl() directly, as unmudThresh does with -6.
ParamSpec dB (int g, const char* id, const char* name, float s, float e, float step)
{
    return fl (g, id, name, s, e, step, 0, Family::dB2);
}

// Values are fractions with 1 as 100 %, so the usual step of 0.01 is one percent.
ParamSpec pct (int g, const char* id, const char* name, float def, PercentClamp clamp = PercentClamp::none,
               float start = 0, float end = 1, float step = 0.01f)
{
    return fl (g, id, name, start, end, step, def, Family::percentOf1, Skew::linear, 1, clamp);
}

std::vector<ParamSpec> buildSpecs()
{
    std::vector<ParamSpec> t;
    // general
    t.push_back (dB (0, "inputGain", "Input", -30, 30, 0.01f));
    t.push_back (dB (0, "outputGain", "Output", -30, 30, 0.1f));
    // The default 0 is the top of the range, which the gate's value text shows as OFF.
    t.push_back (fl (0, "gateThreshold", "Gate", -100, 0, 0.1f, 0, Family::gateDb));
    t.push_back (sw (0, "tabBypassPedals", "Pedals Bypass", false));
    t.push_back (sw (0, "tabBypassAmp", "Amps Bypass", false));
    t.push_back (sw (0, "tabBypassCab", "Cabs Bypass", false));
    t.push_back (sw (0, "tabBypassSfx", "Racks Bypass", false));
    // amps
    t.push_back (sw (1, "channelSwitch", "Amp Selected", false, "CLEAN", "CRUNCH"));
    t.push_back (knob (1, "ampCh1Vol1", "CLEAN Vol1"));
    t.push_back (knob (1, "ampCh1Vol2", "CLEAN Vol2"));
    t.push_back (knob (1, "ampCh1Bass", "CLEAN Bass"));
    t.push_back (knob (1, "ampCh1Mid", "CLEAN Mid"));
    t.push_back (knob (1, "ampCh1Treble", "CLEAN Treble"));
    t.push_back (knob (1, "ampCh1Master", "CLEAN Master"));
    t.push_back (knob (1, "ampCh1Presence", "CLEAN Presence"));
    t.push_back (knob (1, "ampCh1Depth", "CLEAN Depth"));
    t.push_back (dB (1, "ampCh1Output", "CLEAN Output", -30, 30, 0.1f));
    t.push_back (sw (1, "ampCh1Bright", "CLEAN Bright", false));
    t.push_back (sw (1, "ampCh1HPF", "CLEAN HPF", true));
    t.push_back (sw (1, "ampCh1SagOn", "CLEAN SAG", false));
    t.push_back (sw (1, "ampCh1Djent", "CLEAN Tight", false));
    t.push_back (knob (1, "ampCh2Gain", "CRUNCH Gain 1"));
    t.push_back (knob (1, "ampCh2Bloom", "CRUNCH Gain 2"));
    t.push_back (knob (1, "ampCh2Bass", "CRUNCH Bass"));
    t.push_back (knob (1, "ampCh2Mid", "CRUNCH Mid"));
    t.push_back (knob (1, "ampCh2Treble", "CRUNCH Treble"));
    t.push_back (knob (1, "ampCh2Master", "CRUNCH Master"));
    t.push_back (knob (1, "ampCh2Presence", "CRUNCH Presence"));
    t.push_back (knob (1, "ampCh2Depth", "CRUNCH Depth"));
    t.push_back (dB (1, "ampCh2Output", "CRUNCH Output", -30, 30, 0.1f));
    t.push_back (sw (1, "ampCh2Bright", "CRUNCH Bright", false));
    t.push_back (sw (1, "ampCh2HPF", "CRUNCH HPF", true));
    t.push_back (sw (1, "ampCh2SagOn", "CRUNCH SAG", false));
    t.push_back (sw (1, "ampCh2Djent", "CRUNCH Tight", false));
    t.push_back (sw (1, "ampCh1PowerAmp6L6", "CLEAN Power Amp", false, "EL84", "6973"));
    t.push_back (sw (1, "ampCh2PowerAmp6L6", "CRUNCH Power Amp", false, "EL84", "6973"));
    // delay
    t.push_back (sw (2, "delayRackSync", "ECO Delay Sync", false));
    // Puts 500 ms at half travel: (500 - 20) / (2000 - 20) is about 0.242, which gives a skew of
    // about 0.49.
    t.push_back (fl (2, "delayRackTime", "ECO Delay Time", 20, 2000, 1, 250, Family::wholeMs, Skew::fromCentre, 500));
    // The range equals the limits that PercentClamp::feedback applies to typed text, 1 % to 150 %,
    // so change both together. The step is finer than the text: 0.504 still reads 50 %.
    t.push_back (pct (2, "delayRackFeedback", "ECO Delay Feedback", 0.5f, PercentClamp::feedback, 0.01f, 1.5f, 0.001f));
    t.push_back (sw (2, "delayRackModMode", "ECO Delay Modulation Type", false, "Chorus", "Vibrato"));
    t.push_back (pct (2, "delayRackModDepth", "ECO Delay Modulation Depth", 0.5f));
    t.push_back (sw (2, "delayRackStereoMode", "ECO Delay Mono or Stereo", true, "Mono", "Stereo"));
    t.push_back (pct (2, "delayRackMix", "ECO Delay Mix", 0.25f));
    t.push_back (dB (2, "delayRackLevel", "ECO Delay Level", -12, 12, 0.1f));
    t.push_back (sw (2, "delayRackOn", "ECO Delay Power", false));
    {
        ParamSpec p { 2, "delayRackDivision", "ECO Delay Division", Kind::choiceParam };
        // Zero-based position in the choice list of makeParameter(), where 5 is 1/4.
        p.defaultValue = 5;
        t.push_back (p);
    }
    // reverb
    t.push_back (fl (3, "reverbRackPredelay", "WLV Reverb Predelay", 0, 200, 1, 22, Family::wholeMs, Skew::fromCentre, 100));
    // A knob position, not seconds: the text family maps 0..1 onto 0.1 to 10 s, and the default
    // 0.5 reads 4.00 s.
    t.push_back (fl (3, "reverbRackDecay", "WLV Reverb Decay", 0, 1, 0.01f, 0.5f, Family::decaySeconds));
    t.push_back (pct (3, "reverbRackTail", "WLV Reverb Tail", 0));
    // This row and the next share one range but not one curve: half travel is 500 Hz here (skew
    // about 0.19) and 3000 Hz there (about 0.36).
    t.push_back (fl (3, "reverbRackHpf", "WLV Reverb HPF", 20, 20000, 1, 50, Family::wholeHz, Skew::fromCentre, 500));
    t.push_back (fl (3, "reverbRackLpf", "WLV Reverb LPF", 20, 20000, 1, 6000, Family::wholeHz, Skew::fromCentre, 3000));
    t.push_back (pct (3, "reverbRackMix", "WLV Reverb Mix", 0.25f));
    t.push_back (sw (3, "reverbRackOn", "WLV Reverb Power", false));
    // chorus
    t.push_back (fl (4, "chorusRackRate", "DD Chorus Rate", 0.1f, 5, 0, 0.15f, Family::hz2, Skew::chorusRate));
    t.push_back (pct (4, "chorusRackDepth", "DD Chorus Depth", 0.25f));
    t.push_back (pct (4, "chorusRackMix", "DD Chorus Mix", 0.5f));
    t.push_back (sw (4, "chorusRackPrePost", "DD Chorus Pre or Post", true, "Pre", "Post"));
    t.push_back (sw (4, "chorusRackOn", "DD Chorus Power", false));
    // pedals
    t.push_back (pedalKnob ("snapPedalSensitivity", "SNAPPER Squash"));
    t.push_back (fl (5, "snapPedalSnap", "SNAPPER Snap", 0, 100, 0.1f, 50, Family::wholePercent));
    t.push_back (dB (5, "snapPedalOutput", "SNAPPER Level", -16, 16, 0.1f));
    t.push_back (sw (5, "snapPedalOn", "SNAPPER Power", false));
    t.push_back (pedalKnob ("elegantePedalDrive", "ELEGANTE Drive"));
    t.push_back (pedalKnob ("elegantePedalTone", "ELEGANTE Tone"));
    t.push_back (pedalKnob ("elegantePedalBite", "ELEGANTE Bite"));
    t.push_back (dB (5, "elegantePedalLevel", "ELEGANTE Level", -12, 12, 0.1f));
    t.push_back (sw (5, "elegantePedalOn", "ELEGANTE Power", false));
    t.push_back (pedalKnob ("morsoPedalDrive", "MORSO Drive"));
    t.push_back (dB (5, "morsoPedalLevel", "MORSO Level", -12, 12, 0.1f));
    t.push_back (sw (5, "morsoPedalType", "MORSO Mode", false, "UREI", "ORV"));
    t.push_back (sw (5, "morsoPedalOn", "MORSO Power", false));
    // cabs (the two indices are inserted by the caller, which knows the catalogue size)
    {
        // Range and default depend on the catalogue size, which this shared table does not know,
        // so makeParameter() supplies them for the int kind.
        ParamSpec p { 6, "cab1Index", "Cab 1", Kind::intParam };
        p.automatable = false;
        t.push_back (p);
        // push_back copied the row, so p can be reused and the second cab inherits automatable =
        // false.
        p.id = "cab2Index"; p.name = "Cab 2";
        t.push_back (p);
    }
    t.push_back (sw (6, "cab1On", "Cab 1 Power", true));
    t.push_back (sw (6, "cab1PhaseFlip", "Cab 1 Phase", false, "Normal", "Flip"));
    t.push_back (dB (6, "cab1Vol", "Cab 1 Level", -60, 10, 0.1f));
    t.push_back (fl (6, "cab1Delay", "Cab 1 Delay", 0, 2, 0.001f, 0, Family::ms3));
    t.push_back (sw (6, "cab2On", "Cab 2 Power", true));
    t.push_back (sw (6, "cab2PhaseFlip", "Cab 2 Phase", false, "Normal", "Flip"));
    t.push_back (dB (6, "cab2Vol", "Cab 2 Level", -60, 10, 0.1f));
    t.push_back (fl (6, "cab2Delay", "Cab 2 Delay", 0, 2, 0.001f, 0, Family::ms3));
    t.push_back (pct (6, "cabBlend", "Cab XY Blender", 0, PercentClamp::unit));
    t.push_back (pct (6, "shortRoomMix", "Room Level", 0, PercentClamp::unit));
    t.push_back (sw (6, "cabBypass", "Bypass Cabs", false));
    // eq
    t.push_back (sw (7, "unmudOn", "UNMUD Power", false));
    t.push_back (fl (7, "unmudThresh", "UNMUD Threshold", -24, 0, 0.1f, -6, Family::dB2));
    // A skew of 0.3 gives the low end more travel: the middle is 20 + 380 * 0.5^(1 / 0.3), about
    // 58 Hz.
    t.push_back (fl (7, "cabEqHPF", "EQ HPF", 20, 400, 1, 80, Family::wholeHz, Skew::fixed, 0.3f));
    t.push_back (fl (7, "cabEqLPF", "EQ LPF", 1000, 20000, 1, 9000, Family::wholeHz, Skew::fixed, 0.3f));
    t.push_back (dB (7, "eq60", "EQ 60 Hz", -12, 12, 0.1f));
    t.push_back (dB (7, "eq125", "EQ 125 Hz", -12, 12, 0.1f));
    t.push_back (dB (7, "eq250", "EQ 250 Hz", -12, 12, 0.1f));
    t.push_back (dB (7, "eq500", "EQ 500 Hz", -12, 12, 0.1f));
    t.push_back (dB (7, "eq1k", "EQ 1000 Hz", -12, 12, 0.1f));
    t.push_back (dB (7, "eq2k", "EQ 2000 Hz", -12, 12, 0.1f));
    t.push_back (dB (7, "eq4k", "EQ 4000 Hz", -12, 12, 0.1f));
    t.push_back (dB (7, "eq8k", "EQ 8000 Hz", -12, 12, 0.1f));
    // True reads Off and false reads On, so the default of true is shown as Off, and typing On
    // stores false.
    t.push_back (sw (7, "cabEqBypass", "EQ Power", true, "On", "Off"));
    // advanced
    t.push_back (sw (8, "safeMode", "Limiter", false));
    // The three filter rows are closed to automation and, with Family::none, keep JUCE's own
    // number text.
    t.push_back (fl (8, "hpfInputNew", "Input Hi-pass", 10, 1000, 1, 140, Family::none, Skew::linear, 1, PercentClamp::none, false));
    t.push_back (fl (8, "preampLowPassFreq", "Preamp Low-pass", 1000, 20000, 1, 5500, Family::none, Skew::linear, 1, PercentClamp::none, false));
    t.push_back (fl (8, "preampHighPassFreq", "Preamp Hi-pass", 10, 1000, 1, 130, Family::none, Skew::linear, 1, PercentClamp::none, false));
    {
        // The default stays 0, Dual Mono. The parameter snapshot reads this index as a switch, so
        // a third choice would look like Stereo there.
        ParamSpec p { 8, "monoStereoMode", "Channel Mode (ignored in mono)", Kind::choiceParam };
        t.push_back (p);
    }
    // Stops debug builds when a row is added or removed without changing numParameters.
    jassert ((int) t.size() == numParameters);
    return t;
}

// Built on the first call and shared by both public functions; the language makes that first
// initialisation thread-safe.
const std::vector<ParamSpec>& specs()
{
    static const std::vector<ParamSpec> s = buildSpecs();
    return s;
}

juce::NormalisableRange<float> rangeFor (const ParamSpec& p)
{
    switch (p.skew)
    {
        case Skew::linear:
            return { p.start, p.end, p.interval };
        case Skew::fixed:
            return { p.start, p.end, p.interval, p.skewValue };
        // JUCE maps a position x to start + length * x^(1 / skew), so this skew lands x = 0.5 on
        // skewValue. That value has to lie strictly between start and end: at start the inner
        // logarithm is infinite, and at end it is 0 and becomes the divisor.
        case Skew::fromCentre:
        {
            // Computed in single precision: ln 0.5 / ln((centre - start) / (end - start)).
            const float skew = std::log (0.5f) / std::log ((p.skewValue - p.start) / (p.end - p.start));
            return { p.start, p.end, p.interval, skew };
        }
        // These functions replace both the skew formula and the interval, so the row's interval of
        // 0 does not leave the rate unsnapped: chorusRateSnap() rounds it to 0.01 Hz.
        case Skew::chorusRate:
            return { p.start, p.end, texts::chorusRateFrom0to1, texts::chorusRateTo0to1, texts::chorusRateSnap };
    }
    return { p.start, p.end };
}

// JUCE's int parameter divides by the length of its range, so a range of one value (the
// cab indices with an empty or one-entry catalogue) would read NaN and then 0. This one
// reads that one value whatever its normalised value.
class SingleValueIntParameter final : public juce::AudioParameterInt
{
public:
    // The base class gets value..value + 1 so that its own range has a length. Callers of
    // getNormalisableRange() see `single` instead, whose functions (from 0..1, to 0..1, snap)
    // ignore the number passed in.
    SingleValueIntParameter (const juce::ParameterID& id, const juce::String& name, int value,
                             const juce::AudioParameterIntAttributes& attributes)
        : juce::AudioParameterInt (id, name, value, value + 1, value, attributes),
          single ((float) value, (float) value,
                  [] (float start, float, float) { return start; },
                  [] (float, float, float) { return 0.0f; },
                  [] (float start, float, float) { return start; })
    {
        // The constructor that takes mapping functions has no interval argument, so the
        // whole-number step is set afterwards.
        single.interval = 1.0f;
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return single; }

private:
    // Normalised, and the same 0 that the range's second function gives for any value.
    float getDefaultValue() const override { return 0.0f; }

    juce::NormalisableRange<float> single;
};

// Creates a new parameter for one row and hands it to the caller. cabMax matters only to the int
// kind and has to be at least 1.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& p, int cabMax)
{
    // The number is JUCE's version hint, which takes part in ordering Audio Unit parameters, so
    // changing it can reorder them for those hosts.
    const juce::ParameterID pid { p.id, juce::String (p.id) == "gateThreshold" ? 1 : 0 };

    switch (p.kind)
    {
        case Kind::floatParam:
        {
            auto attributes = juce::AudioParameterFloatAttributes().withAutomatable (p.automatable);
            if (p.family != Family::none)
            {
                // Copied into locals so that the lambdas, which live as long as the parameter,
                // hold values and not a reference to the row.
                const auto family = p.family;
                const auto clamp = p.clamp;
                attributes = attributes
                                 .withStringFromValueFunction ([family, clamp] (float v, int) { return texts::valueToText (family, v, clamp); })
                                 .withValueFromStringFunction ([family, clamp] (const juce::String& s) { return texts::textToValue (family, s, clamp); });
            }
            return std::make_unique<juce::AudioParameterFloat> (pid, p.name, rangeFor (p), p.defaultValue, attributes);
        }
        case Kind::boolParam:
        {
            auto attributes = juce::AudioParameterBoolAttributes().withAutomatable (p.automatable);
            if (p.falseText != nullptr)
            {
                const juce::String off (p.falseText), on (p.trueText);
                attributes = attributes
                                 .withStringFromValueFunction ([off, on] (bool v, int) { return v ? on : off; })
                                 .withValueFromStringFunction ([off, on] (const juce::String& s) { return texts::boolFromText (s, off, on); });
            }
            return std::make_unique<juce::AudioParameterBool> (pid, p.name, p.defaultValue > 0.5f, attributes);
        }
        case Kind::intParam:
        {
            // Cab 1 starts at entry 1 and cab 2 at entry 7, or at the last entry of a shorter
            // catalogue: with four cabs it starts at 4.
            const int def = juce::String (p.id) == "cab2Index" ? juce::jmin (7, cabMax) : 1;
            const auto attributes = juce::AudioParameterIntAttributes().withAutomatable (p.automatable);
            if (cabMax == 1)
                return std::make_unique<SingleValueIntParameter> (pid, p.name, 1, attributes);
            return std::make_unique<juce::AudioParameterInt> (pid, p.name, 1, cabMax, def, attributes);
        }
        case Kind::choiceParam:
        {
            // The position in the list is the parameter's value, so inserting a choice in the
            // middle changes what the later indices mean. A choice row with any ID but
            // delayRackDivision gets the two-entry list.
            juce::StringArray choices;
            if (juce::String (p.id) == "delayRackDivision")
                choices = { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T", "1/8D", "1/8", "1/8T", "1/16D", "1/16", "1/16T", "1/32" };
            else
                choices = { "Dual Mono", "Stereo" };
            return std::make_unique<juce::AudioParameterChoice> (pid, p.name, choices, (int) p.defaultValue,
                                                                 juce::AudioParameterChoiceAttributes().withAutomatable (p.automatable));
        }
    }
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayoutForCatalogueSize (int catalogueSize)
{
    // An empty catalogue still needs a valid index range, so a size of 0 or less is treated as 1.
    const int cabMax = juce::jmax (1, catalogueSize);

    std::array<std::unique_ptr<juce::AudioProcessorParameterGroup>, std::size (groups)> built;
    for (size_t g = 0; g < built.size(); ++g)
        built[g] = std::make_unique<juce::AudioProcessorParameterGroup> (groups[g].id, groups[g].name, "/");

    // p.group is used unchecked as an index, so it has to stay below the number of groups.
    for (auto& p : specs())
        built[(size_t) p.group]->addChild (makeParameter (p, cabMax));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Moving hands each group, with the parameters it owns, to the layout and leaves null pointers
    // in `built`.
    for (auto& g : built)
        layout.add (std::move (g));
    return layout;
}

// Built once from the table without creating a parameter, so it does not depend on a catalogue
// size; the reference stays valid until static destruction.
const juce::StringArray& allParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray a;
        for (auto& p : specs())
            a.add (p.id);
        return a;
    }();
    return ids;
}
} // namespace orv::params
