/*
 * Turns a rack knob's parameter into the text of its value bubble. rackValueText() uses the knob's
 * enum value as an index into a table of parameter id and format, and formatted() reads the
 * parameter and applies that format. The delay time knob leaves this path while sync is on and
 * takes the division parameter's own text. Nothing is cached, so the function from
 * makeRackValueText() reads the parameter afresh on each call.
 */
#include "UI/Pages/RackValueTexts.h"

#include <cmath>

namespace orvLAB::ui
{
namespace
{
enum class Format
{
    wholeMs,        // plain value rounded, "ms"
    percentOfPlain, // plain value x 100 rounded, "%"
    percentOfRange, // normalised value x 100 rounded, "%"
    oneDecimalDb,   // plain value, 1 decimal, "dB"
    decaySeconds,   // decay time, 2 decimals, "s"
    wholeHz,        // plain value rounded, "hz"
    twoDecimalHz    // plain value, 2 decimals, "hz"
};

struct KnobText
{
    const char* parameterId;
    Format format;
};

// Indexed by RackKnob; the delay time knob's synced text is handled apart.
constexpr KnobText knobTexts[rackKnobCount] {
    { "delayRackTime", Format::wholeMs },        { "delayRackFeedback", Format::percentOfPlain },
    { "delayRackModDepth", Format::percentOfRange }, { "delayRackMix", Format::percentOfRange },
    { "delayRackLevel", Format::oneDecimalDb },  { "reverbRackPredelay", Format::wholeMs },
    { "reverbRackDecay", Format::decaySeconds }, { "reverbRackHpf", Format::wholeHz },
    { "reverbRackLpf", Format::wholeHz },        { "reverbRackMix", Format::percentOfRange },
    { "reverbRackTail", Format::percentOfRange }, { "chorusRackRate", Format::twoDecimalHz },
    { "chorusRackDepth", Format::percentOfRange }, { "chorusRackMix", Format::percentOfRange },
};

juce::String whole (float value, const char* unit)
{
    return juce::String (juce::roundToInt (value)) + unit;
}

juce::String decimals (float value, int places, const char* unit)
{
    return juce::String ((double) value, places) + unit;
}

bool syncIsOn (juce::AudioProcessorValueTreeState& state)
{
    // A missing sync parameter counts as off, which leaves the knob showing its time.
    const auto* sync = state.getRawParameterValue ("delayRackSync");
    return sync != nullptr && sync->load() > 0.5f;
}

juce::String formatted (juce::AudioProcessorValueTreeState& state, const KnobText& row)
{
    const auto* raw = state.getRawParameterValue (row.parameterId);
    if (raw == nullptr)
        return {};
    // The raw value is in the parameter's own units, not normalised to 0..1.
    const float plain = raw->load();
    // Null for a parameter that is not a float. The two percent formats then return an empty text,
    // while the others need just the plain value.
    auto* asFloat = dynamic_cast<juce::AudioParameterFloat*> (state.getParameter (row.parameterId));

    switch (row.format)
    {
        case Format::wholeMs: return whole (plain, "ms");
        case Format::percentOfPlain:
            return asFloat != nullptr ? whole (plain * 100.0f, "%") : juce::String();
        case Format::percentOfRange:
            // With a linear range of 0 to 2, a plain value of 0.5 reads 25%, where percentOfPlain
            // would read 50%.
            return asFloat != nullptr ? whole (asFloat->getNormalisableRange().convertTo0to1 (plain) * 100.0f, "%")
                                      : juce::String();
        case Format::oneDecimalDb: return decimals (plain, 1, "dB");
        case Format::decaySeconds: return decimals (reverbDecaySeconds (plain), 2, "s");
        case Format::wholeHz: return whole (plain, "hz");
        case Format::twoDecimalHz: return decimals (plain, 2, "hz");
    }
    return {};
}
} // namespace

float reverbDecaySeconds (float decay)
{
    // The exponent puts the middle of the travel at 4 s: 0.5^k = ln 40 / ln 100.
    static const float k = std::log (std::log (40.0f) / std::log (100.0f)) / std::log (0.5f);
    // Clamping keeps the base of the power from going negative, which would give NaN with a
    // fractional exponent.
    const float d = juce::jlimit (0.0f, 1.0f, decay);
    // k is about 0.32. For d = 0.5 the inner power is about 0.801, 100 to that power is 40, and
    // the result is 4 s; d = 0.25 gives about 1.9 s.
    return 0.1f * std::pow (100.0f, std::pow (d, k));
}

juce::String rackValueText (juce::AudioProcessorValueTreeState& state, RackKnob knob)
{
    if (knob == RackKnob::delayTime && syncIsOn (state))
    {
        auto* division = state.getParameter ("delayRackDivision");
        return division != nullptr ? division->getCurrentValueAsText() : juce::String();
    }
    // The cast is a direct index, so the table rows must stay in the order of the RackKnob
    // enumerators.
    return formatted (state, knobTexts[(int) knob]);
}

std::function<juce::String()> makeRackValueText (juce::AudioProcessorValueTreeState& state, RackKnob knob)
{
    return [&state, knob] { return rackValueText (state, knob); };
}
} // namespace orvLAB::ui
