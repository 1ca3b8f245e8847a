/*
 * Converts parameter values to display text and typed text back to values. valueToText() and
 * textToValue() switch on the same Family, so a new family needs a case in both. Typed numbers go
 * through parseValueText(), which gives 0 for text it cannot read. The chorus rate functions at
 * the end supply the mapping and snapping of a parameter range instead of texts.
 */
#include "Processor/ParameterValueTexts.h"

#include <cmath>

namespace orv::texts
{
namespace
{
bool endsWithIgnoringCase (const juce::String& text, const char* suffix)
{
    return text.endsWithIgnoreCase (suffix);
}

// Expects trimmed text and removes one unit at most, so "5 %%" keeps a percent sign and is later
// rejected.
juce::String stripOneUnitSuffix (const juce::String& trimmed)
{
    if (trimmed.endsWithChar ('%'))
        return trimmed.dropLastCharacters (1);
    // "ms" has to come before "s": otherwise "12 ms" would become "12 m", which parses as 0.
    for (const char* suffix : { "db", "ms", "sec", "s", "x" })
        if (endsWithIgnoringCase (trimmed, suffix))
            return trimmed.dropLastCharacters ((int) std::strlen (suffix));
    return trimmed;
}

// ln(ln 40 / ln 100) / ln 0.5: puts 4 s at the knob's centre.
const double decayExponent = std::log (std::log (40.0) / std::log (100.0)) / std::log (0.5);
} // namespace

// Accepts a leading sign, ASCII digits and one point: "-.5 dB" gives -0.5, while "1e3" and "1,5"
// give 0.
float parseValueText (const juce::String& text)
{
    const auto body = stripOneUnitSuffix (text.trim()).trim();

    bool sawDigit = false;
    bool sawPoint = false;
    int position = 0;
    for (auto p = body.getCharPointer(); ! p.isEmpty(); ++position)
    {
        const auto c = p.getAndAdvance();
        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if ((c == '+' || c == '-') && position == 0)
            continue;
        else if (c == '.' && ! sawPoint)
            sawPoint = true;
        else
            return 0.0f;
    }

    if (! sawDigit)
        return 0.0f;

    const double value = body.getDoubleValue();
    if (! std::isfinite (value))
        return 0.0f;
    return (float) value;
}

float parseFrequencyText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    // Tested before "hz", since "khz" also ends in it. "2.5 kHz" gives 2500.
    if (t.endsWith ("khz"))
        return parseValueText (t.dropLastCharacters (3)) * 1000.0f;
    if (t.endsWith ("hz"))
        return parseValueText (t.dropLastCharacters (2));
    return parseValueText (t);
}

juce::String wholeNumber (double value)
{
    // nearbyint in the default rounding mode: halves go to the even neighbour.
    return juce::String ((juce::int64) std::nearbyint (value));
}

juce::String decimals (double value, int places)
{
    return juce::String (value, places);
}

// Computes 0.1 * 100^(knob^e) with e about 0.32: knob 0 gives 0.1 s, 0.5 gives 0.1 * 40 = 4 s, and
// 1 gives 10 s.
double decaySecondsFromKnob (double knob)
{
    return 0.1 * std::pow (100.0, std::pow (juce::jlimit (0.0, 1.0, knob), decayExponent));
}

double decayKnobFromSeconds (double seconds)
{
    // The lower limit keeps the logarithm below from going negative, which a fractional power
    // would turn into NaN. Unreadable text arrives as 0 and so ends at knob 0.
    const double s = juce::jlimit (0.1, 10.0, seconds);
    return juce::jlimit (0.0, 1.0, std::pow (std::log (s / 0.1) / std::log (100.0), 1.0 / decayExponent));
}

juce::String valueToText (Family family, float value, PercentClamp clamp)
{
    const double v = value;
    switch (family)
    {
        case Family::none:
            return juce::String (value);
        case Family::dB2:
            // Values that would round to zero are set to 0 first, so that no "-0.00 dB" appears.
            return decimals (std::abs (v) < 0.005 ? 0.0 : v, 2) + " dB";
        case Family::gateDb:
            return v >= -0.005 ? juce::String ("OFF") : decimals (v, 1) + " dB";
        case Family::knobPercent:
            // The 0..10 knob is shown as a percentage: 7.25 becomes 72.5 and, with halves going to
            // even, "72 %".
            return wholeNumber ((double) (juce::jlimit (0.0f, 10.0f, value) * 10.0f)) + " %";
        case Family::wholeMs:
            return wholeNumber (v) + " ms";
        case Family::ms3:
            return decimals (v, 3) + " ms";
        case Family::percentOf1:
        {
            // Only `unit` limits the displayed value; a feedback of 1.5 reads "150 %".
            const float x = clamp == PercentClamp::unit ? juce::jlimit (0.0f, 1.0f, value) : value;
            return wholeNumber ((double) (x * 100.0f)) + " %";
        }
        case Family::wholePercent:
            return wholeNumber (v) + " %";
        case Family::decaySeconds:
            return decimals (decaySecondsFromKnob (v), 2) + " s";
        case Family::wholeHz:
            return wholeNumber (v) + " Hz";
        case Family::hz2:
            return decimals (v, 2) + " Hz";
    }
    return {};
}

float textToValue (Family family, const juce::String& text, PercentClamp clamp)
{
    switch (family)
    {
        case Family::none:
            return parseValueText (text);
        case Family::dB2:
        case Family::wholeMs:
        case Family::ms3:
        case Family::wholePercent:
            return parseValueText (text);
        case Family::gateDb:
            return text.trim().equalsIgnoreCase ("OFF") ? 0.0f : parseValueText (text);
        case Family::knobPercent:
        {
            float v = parseValueText (text);
            // A percent sign or a number above 10 marks a percentage: "75" gives 7.5 and "5 %"
            // gives 0.5, but a plain "5" stays 5. The sign is looked up in the original text
            // because parseValueText() strips it.
            if (text.trim().containsChar ('%') || v > 10.0f)
                v *= 0.1f;
            return juce::jlimit (0.0f, 10.0f, v);
        }
        case Family::percentOf1:
        {
            const float v = parseValueText (text) * 0.01f;
            switch (clamp)
            {
                case PercentClamp::feedback: return juce::jlimit (0.01f, 1.5f, v);
                case PercentClamp::unit:     return juce::jlimit (0.0f, 1.0f, v);
                case PercentClamp::none:     return v;
            }
            return v;
        }
        case Family::decaySeconds:
            return (float) decayKnobFromSeconds (parseValueText (text));
        case Family::wholeHz:
        case Family::hz2:
            return parseFrequencyText (text);
    }
    return 0.0f;
}

bool frameworkDefaultBoolFromText (const juce::String& text)
{
    const auto lower = text.toLowerCase();
    for (const char* on : { "on", "yes", "true" })
        if (lower == on)
            return true;
    for (const char* off : { "off", "no", "false" })
        if (lower == off)
            return false;
    return text.getIntValue() != 0;
}

// The parameter's own labels go before the general words because they can mean the opposite: with
// On as falseText, as cabEqBypass has, "on" has to give false.
bool boolFromText (const juce::String& text, const juce::String& falseText, const juce::String& trueText)
{
    const auto t = text.trim();
    if (t.equalsIgnoreCase (falseText))
        return false;
    if (t.equalsIgnoreCase (trueText))
        return true;
    return frameworkDefaultBoolFromText (text);
}

// Two straight lines that meet at 0.5 Hz in mid-travel, so start has to be below 0.5 and end above
// it. With 0.1..5, a position of 0.25 gives 0.3 Hz and 0.75 gives 2.75 Hz.
float chorusRateFrom0to1 (float start, float end, float normalised)
{
    const float n = juce::jlimit (0.0f, 1.0f, normalised);
    if (n > 0.5f)
        return 0.5f + 2.0f * (n - 0.5f) * (end - 0.5f);
    return start + 2.0f * n * (0.5f - start);
}

// Inverse of chorusRateFrom0to1(): with 0.1..5, 0.15 Hz gives 0.05 * 0.5 / 0.4 = 0.0625. Both have
// to keep the same 0.5 pivot.
float chorusRateTo0to1 (float start, float end, float value)
{
    const float v = juce::jlimit (start, end, value);
    if (v > 0.5f)
        return 0.5f + (v - 0.5f) * 0.5f / (end - 0.5f);
    return (v - start) * 0.5f / (0.5f - start);
}

// Ignores the range limits and rounds to hundredths: 0.237 gives 0.24.
float chorusRateSnap (float, float, float value)
{
    return std::round (value * 100.0f) * 0.01f; // std::round: halves away from zero
}
} // namespace orv::texts
