#include "CliCommon.h"

#include <clocale>
#include <cmath>
#include <cstdio>

namespace cli
{
void fail (int code, const juce::String& message)
{
    throw Failure { code, message.toStdString() };
}

std::string Args::next (const char* forWhat)
{
    if (empty())
        fail (usage, juce::String ("missing ") + forWhat);
    return args[pos++];
}

std::string formatFloat (double v)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.9g", v);
    return buffer;
}

Setting parseSetting (const std::string& text, OrvVixAmpAudioProcessor& processor)
{
    const juce::String t (text);
    if (! t.containsChar ('='))
        fail (usage, "--set expects id=value, got \"" + t + "\"");

    Setting s;
    s.id = t.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = t.fromFirstOccurrenceOf ("=", false, false).trim();

    auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getValueTreeState().getParameter (s.id));
    if (param == nullptr)
        fail (usage, "unknown parameter id \"" + s.id + "\"");

    char* end = nullptr;
    const auto std = valueText.toStdString();
    const double v = std::strtod (std.c_str(), &end);
    if (std.empty() || end == nullptr || *end != '\0' || ! std::isfinite (v))
        fail (usage, "value \"" + valueText + "\" for " + s.id + " is not a number");

    const auto& range = param->getNormalisableRange();
    if (v < range.start - 1.0e-6 || v > range.end + 1.0e-6)
        fail (usage, "value " + valueText + " for " + s.id + " is outside " + juce::String (range.start) + ".."
                         + juce::String (range.end));

    s.plainValue = (float) v;
    return s;
}

void applySetting (const Setting& s, OrvVixAmpAudioProcessor& processor)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getValueTreeState().getParameter (s.id));
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (s.plainValue));
}
} // namespace cli
