/*
 * Turns command-line settings into parameter changes on a processor and reports bad input by
 * throwing a Failure that carries the exit code. Parsing and applying are separate steps:
 * parseSetting only looks up and checks, applySetting writes. applySettingsOptions parses every
 * setting, then loads the preset, then writes the settings, so a --set value overrides the
 * preset's.
 */
#include "CliCommon.h"

#include "Presets/PresetFiles.h"

#include <clocale>
#include <cmath>
#include <cstdio>

namespace cli
{
void fail (int code, const juce::String& message)
{
    throw Failure { code, message.toStdString() };
}

// Returns the argument at the cursor and moves past it. At the end it throws a usage failure in
// which forWhat completes the sentence "missing ...".
std::string Args::next (const char* forWhat)
{
    if (empty())
        fail (usage, juce::String ("missing ") + forWhat);
    return args[pos++];
}

std::string formatFloat (double v)
{
    // Nine significant digits are enough to read a float back exactly: 0.1f prints as 0.100000001.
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
    // The split is at the first '=', so "a=b=c" gives the id "a" and the value "b=c", which is
    // then refused as a number.
    s.id = t.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = t.fromFirstOccurrenceOf ("=", false, false).trim();

    auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getValueTreeState().getParameter (s.id));
    if (param == nullptr)
        fail (usage, "unknown parameter id \"" + s.id + "\"");

    char* end = nullptr;
    // strtod leaves end pointing into this string, so it must stay alive for the check below.
    // "1.5x" stops at the x and is refused, as are "inf" and "nan".
    const auto std = valueText.toStdString();
    const double v = std::strtod (std.c_str(), &end);
    if (std.empty() || end == nullptr || *end != '\0' || ! std::isfinite (v))
        fail (usage, "value \"" + valueText + "\" for " + s.id + " is not a number");

    const auto& range = param->getNormalisableRange();
    // The small margin lets a limit through that was rounded when written as text.
    if (v < range.start - 1.0e-6 || v > range.end + 1.0e-6)
        fail (usage, "value " + valueText + " for " + s.id + " is outside " + juce::String (range.start) + ".."
                         + juce::String (range.end));

    s.plainValue = (float) v;
    return s;
}

bool takeSettingsOption (Args& args, SettingsOptions& options)
{
    // Peeking leaves an option that is not ours at the cursor for the caller to handle.
    const auto option = args.peek();
    if (option == "--preset")
    {
        args.skip();
        options.presetFile = juce::String (args.next ("file after --preset"));
        return true;
    }
    if (option == "--set")
    {
        args.skip();
        options.sets.push_back (args.next ("id=value after --set"));
        return true;
    }
    return false;
}

void applySettingsOptions (const SettingsOptions& options, OrvVixAmpAudioProcessor& processor)
{
    // Every --set is checked before anything is applied.
    std::vector<Setting> settings;
    for (auto& text : options.sets)
        settings.push_back (parseSetting (text, processor));

    if (options.presetFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile);
        juce::MemoryBlock bytes;
        // This read only separates the exit codes: an unreadable file is a usage error, a file
        // that loads badly is a refusal. The bytes are not used further.
        if (! orvLAB::presets::readPresetFile (file, bytes))
            fail (usage, "cannot read preset file \"" + options.presetFile + "\"");
        juce::String reason;
        if (! orvLAB::presets::loadPresetFile (processor, file, file.getFileNameWithoutExtension(), &reason))
            fail (refused, "preset \"" + options.presetFile + "\" rejected: " + reason);
    }

    // Settings go in the order given, so the last one wins when an id is repeated.
    for (auto& s : settings)
        applySetting (s, processor);
}

void applySetting (const Setting& s, OrvVixAmpAudioProcessor& processor)
{
    // Expects a Setting from parseSetting, which has already shown that the id exists; the
    // assertion acts in debug builds only.
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getValueTreeState().getParameter (s.id));
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (s.plainValue));
}
} // namespace cli
