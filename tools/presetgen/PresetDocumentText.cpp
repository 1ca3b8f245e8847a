/*
 * Turns a plugin state tree into preset XML text. buildDocument copies the root properties, then
 * sorts the parameter children and looks each id up in the processor, so that formatValue can
 * print the value on that parameter's own grid. A block of fixed impulse-response settings closes
 * the document. No state is kept between calls; the processor and the tree are only read.
 */
#include "PresetDocumentText.h"

#include <algorithm>
#include <vector>

namespace presetgen
{
namespace
{
// The first threshold the interval reaches decides: 0.5 gives 1 decimal, 0.01 gives 2. An interval
// of 0, JUCE's mark for a continuous range, passes every test and gets 4.
int decimalsForInterval (float interval)
{
    if (interval >= 1.0f) return 0;
    if (interval >= 0.1f) return 1;
    if (interval >= 0.01f) return 2;
    if (interval >= 0.001f) return 3;
    return 4; // finer grids and continuous ranges
}

// Scans all parameters on each call and matches the id exactly, letter case included. The
// processor keeps ownership of the result; parameters that are not ranged are skipped, and null
// means no match.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}
} // namespace

juce::String formatValue (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    const float snapped = range.snapToLegalValue (value);
    // The round trip through 0..1 yields the value a parameter gives back after storing its
    // normalised form. The clamp keeps convertFrom0to1 within its domain, and the second snap
    // removes float error picked up on the way.
    const float normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (snapped));
    const float legal = range.snapToLegalValue (range.convertFrom0to1 (normalised));

    auto text = juce::String ((double) legal, decimalsForInterval (range.interval));
    // The test for a point protects whole numbers: "650" keeps its zero, while "0.3500" becomes
    // "0.35" and "6.0" stops at "6.", whose point is dropped next.
    while (text.containsChar ('.') && text.isNotEmpty() && text.getLastCharacter() == '0')
        text = text.dropLastCharacters (1);
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    // A tiny negative such as -0.00001 prints as "-0.0000" and is stripped to "-0"; it must read
    // the same as zero.
    if (text.isEmpty() || text == "-0")
        text = "0";
    return text;
}

juce::String buildDocument (juce::AudioProcessor& processor, const juce::ValueTree& state)
{
    juce::XmlElement root (state.getType().toString());
    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto name = state.getPropertyName (i);
        // These three properties are left out of the preset; every other root property is copied
        // as text.
        if (name.toString() != "uiLastTab" && name.toString() != "tunerFastModeSession"
            && name.toString() != "uiShortcutsEnabled")
            root.setAttribute (name, state.getProperty (name).toString());
    }
    // Set after the copy loop so that these values replace any of the same name carried in by the
    // state.
    root.setAttribute ("presetSchemaVersion", 2);
    root.setAttribute ("productVersion", "1.5.0");

    std::vector<juce::ValueTree> params;
    // The "id" property selects a child, whatever its type. Children without one are dropped, and
    // duplicate ids are all written.
    for (const auto& child : state)
        if (child.hasProperty ("id"))
            params.push_back (child);
    // Natural order compares digit runs as numbers, so "eq60" comes before "eq125". The stable
    // sort keeps ids that differ only in letter case in tree order, which makes the output
    // repeatable.
    std::stable_sort (params.begin(), params.end(), [] (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        return a["id"].toString().compareNatural (b["id"].toString(), false) < 0;
    });

    for (const auto& p : params)
    {
        auto* element = root.createNewChildElement ("PARAM");
        const auto id = p["id"].toString();
        element->setAttribute ("id", id);
        const auto valueText = p["value"].toString().trim();
        // Empty text counts as 0, which formatValue then moves into the range: a range starting at
        // 20 writes "20". An id the processor does not know keeps its trimmed text unchanged.
        const float value = valueText.isEmpty() ? 0.0f : (float) valueText.getDoubleValue();
        if (auto* parameter = findParameter (processor, id))
            element->setAttribute ("value", formatValue (*parameter, value));
        else
            element->setAttribute ("value", valueText);
    }

    // Written with fixed values, not taken from the state: a child without an "id" never gets past
    // the filter above. The root owns the element and writes its children in order of creation, so
    // this one comes last.
    auto* irState = root.createNewChildElement ("orvVIXUserIRState");
    irState->setAttribute ("schemaVersion", 1);
    irState->setAttribute ("cab1UseUser", 0);
    irState->setAttribute ("cab2UseUser", 0);
    irState->setAttribute ("cab1UserIndex", 0);
    irState->setAttribute ("cab2UserIndex", 0);
    irState->setAttribute ("cab1UserPath", "");
    irState->setAttribute ("cab2UserPath", "");

    // JUCE's writer ends lines with CR LF; shipped preset files use LF only.
    return root.toString().replace ("\r\n", "\n");
}
} // namespace presetgen
