// Value-to-text and text-to-value rules of the parameters, grouped in families. All are
// pure functions, callable from any thread (hosts call them from their own threads).
#pragma once

#include <juce_core/juce_core.h>

namespace orv::texts
{
// Tolerant number parser shared by every text-to-value function: 0 for unreadable text.
float parseValueText (const juce::String& text);
// Accepts "6 kHz", "6000 Hz" and "6000".
float parseFrequencyText (const juce::String& text);

// Number formats: whole numbers round half to even; n decimals as juce::String (double, n).
juce::String wholeNumber (double value);
juce::String decimals (double value, int places);

enum class Family
{
    none,
    dB2,          // "-6.00 dB"
    gateDb,       // "OFF" or "-40.0 dB"
    knobPercent,  // 0..10 knob as "50 %"
    wholeMs,      // "250 ms"
    ms3,          // "0.000 ms"
    percentOf1,   // 0..1 as "25 %"
    wholePercent, // "50 %"
    decaySeconds, // reverb decay "4.00 s"
    wholeHz,      // "6000 Hz"
    hz2           // "0.15 Hz"
};

// Per-parameter variants of the percent-of-1 family.
enum class PercentClamp
{
    none,
    feedback, // text-to-value clamped to 0.01..1.5
    unit      // value and text clamped to 0..1 (blend, room)
};

juce::String valueToText (Family family, float value, PercentClamp clamp = PercentClamp::none);
float textToValue (Family family, const juce::String& text, PercentClamp clamp = PercentClamp::none);

// Reverb decay knob (0..1) to seconds and back.
double decaySecondsFromKnob (double knob);
double decayKnobFromSeconds (double seconds);

// Bool switches with texts of their own: their own texts first (ignoring case), then the
// framework's default rule ("on"/"yes"/"true", "off"/"no"/"false", else a non-zero number).
bool boolFromText (const juce::String& text, const juce::String& falseText, const juce::String& trueText);
bool frameworkDefaultBoolFromText (const juce::String& text);

// The chorus rate range: two straight halves meeting at 0.5 Hz, values on a 0.01 grid.
float chorusRateFrom0to1 (float start, float end, float normalised);
float chorusRateTo0to1 (float start, float end, float value);
float chorusRateSnap (float start, float end, float value);
} // namespace orv::texts
