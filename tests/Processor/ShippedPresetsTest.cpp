// The 35 shipped presets as the resource table carries them: the preset file layout, legal
// values for every parameter, the exact content of Default.orv, and presets that do what
// their names promise.
#include <gtest/gtest.h>

#include "Platform/EmbeddedResources.h"
#include "Processor/PluginProcessor.h"
#include "TestHelpers.h"

#include <cmath>
#include <map>

namespace
{
// Reads the shipped preset files out of the embedded resource table and checks their layout,
// values and musical content. Each file is held as its name and decoded text; the tests parse that
// text either as a full XML tree, for layout checks, or as a map from parameter id to value text,
// for content checks. Ranges, defaults and the list of ids come from a live processor, so the
// files are measured against the current parameters and a changed range or a new parameter shows
// up here.
struct ShippedFile
{
    juce::String file;
    juce::String text;
};

// Files come back in the order of the resource table, and the bank test relies on that when it
// looks at positions 5 and 31.
std::vector<ShippedFile> shippedPresetFiles()
{
    std::vector<ShippedFile> files;
    for (int i = 0; i < BinaryData::resourceCount; ++i)
    {
        // The two resource arrays run in parallel: the same index gives the original file name
        // here and the lookup name below.
        const juce::String file = BinaryData::resourceSourceFilenames[i];
        if (! file.endsWith (".orv"))
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::resourceNames[i], size);
        files.push_back ({ file, juce::String::fromUTF8 (data, size) });
    }
    return files;
}

// After trimming: optional sign, digits with an optional point, at least one digit, an
// optional exponent; finite.
bool isStrictDecimal (const juce::String& raw)
{
    // The text is scanned by hand because strtod alone is too generous: it also takes hex, "inf"
    // and a number followed by other text.
    const auto t = raw.trim().toStdString();
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    int digits = 0;
    // The cast is needed because isdigit is undefined for negative values, which bytes above 127
    // become where char is signed.
    while (i < t.size() && std::isdigit ((unsigned char) t[i]) != 0)
        ++i, ++digits;
    // Digits on both sides of the point go into one count, so "5." and ".5" pass while a lone "."
    // ends with no digits and is refused.
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && std::isdigit ((unsigned char) t[i]) != 0; ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E'))
    {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < t.size() && std::isdigit ((unsigned char) t[i]) != 0)
            ++i, ++exponentDigits;
        // An exponent mark needs digits of its own, so "1e" and "1e+" are refused.
        if (exponentDigits == 0)
            return false;
    }
    // Stopping short of the end means that something follows the number, as in "20 Hz". The finite
    // check catches a text of correct form that overflows, such as "1e999".
    return i == t.size() && std::isfinite (std::strtod (t.c_str(), nullptr));
}

// id -> value text of one preset document.
std::map<juce::String, juce::String> valuesOf (const juce::String& text)
{
    // Text that does not parse gives an empty map, and an id that appears twice keeps its last
    // value. Callers that depend on a full set have to check the size.
    std::map<juce::String, juce::String> values;
    if (auto xml = juce::parseXML (text))
        for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
            values[p->getStringAttribute ("id")] = p->getStringAttribute ("value");
    return values;
}

float plainDefault (juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    // The default is stored normalised from 0 to 1. Converting it to plain units can land slightly
    // off the grid, so it is snapped before being compared with a written value.
    return range.snapToLegalValue (range.convertFrom0to1 (p.getDefaultValue()));
}
} // namespace

TEST (ShippedPresets, ThirtyFiveInTheirBanks)
{
    const auto files = shippedPresetFiles();
    ASSERT_EQ (files.size(), (size_t) 35);
    int artist = 0;
    for (auto& f : files)
        artist += f.file.startsWith ("TQ ") ? 1 : 0;
    EXPECT_EQ (artist, 11);
    // These two positions pin the order of the table, which a count alone would not notice.
    EXPECT_EQ (files[5].file, "Default.orv");
    EXPECT_EQ (files[31].file, "TQ Open chords.orv");
}

TEST (ShippedPresets, EveryFileHasThePresetLayoutAndLegalValues)
{
    OrvVixAmpAudioProcessor processor;
    juce::StringArray allIds;
    // Relies on each parameter of the processor being a RangedAudioParameter, since the cast
    // result is used directly.
    for (auto* p : processor.getParameters())
        allIds.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    ASSERT_EQ (allIds.size(), 102);

    for (auto& f : shippedPresetFiles())
    {
        SCOPED_TRACE (f.file);
        // Shipped files have bare line feeds and an empty line after the declaration, unlike
        // documents built by the processor, which use CR LF and are compared separately.
        EXPECT_TRUE (f.text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<OrvVixAmpParameters "));
        EXPECT_FALSE (f.text.containsChar ('\r'));
        EXPECT_TRUE (f.text.endsWith ("</OrvVixAmpParameters>\n"));

        const auto xml = juce::parseXML (f.text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "OrvVixAmpParameters");
        EXPECT_EQ (xml->getNumAttributes(), 2);
        EXPECT_EQ (xml->getStringAttribute ("presetSchemaVersion"), "2");
        EXPECT_EQ (xml->getStringAttribute ("productVersion"), "1.5.0");
        ASSERT_EQ (xml->getNumChildElements(), 103);

        juce::StringArray ids;
        for (int i = 0; i < 102; ++i)
        {
            auto* e = xml->getChildElement (i);
            ASSERT_EQ (e->getTagName(), "PARAM");
            EXPECT_EQ (e->getNumAttributes(), 2);
            EXPECT_EQ (e->getNumChildElements(), 0);
            const auto id = e->getStringAttribute ("id");
            const auto valueText = e->getStringAttribute ("value");
            ids.add (id);
            SCOPED_TRACE (id);

            auto* p = testutil::param (processor, id);
            ASSERT_NE (p, nullptr);
            // Checked before the number is read, because getFloatValue would quietly take the
            // leading part of a malformed text.
            ASSERT_TRUE (isStrictDecimal (valueText)) << valueText;
            if (f.file == "Default.orv" && id == "cabEqLPF")
                continue; // written on purpose as a literal off the grid (checked below)

            // Inside the range, on its grid, and written as short as the grid allows.
            const auto& range = p->getNormalisableRange();
            const float v = valueText.getFloatValue();
            EXPECT_GE (v, range.start);
            EXPECT_LE (v, range.end);
            // The allowance is 0.0001 for values up to 1 and grows with the value beyond that, to
            // 0.05 at 500, because float steps get coarser.
            EXPECT_NEAR (range.snapToLegalValue (v), v, 1.0e-4f * juce::jmax (1.0f, std::abs (v)));
            EXPECT_FALSE (valueText.containsChar ('.') && valueText.endsWithChar ('0')) << valueText;
            EXPECT_LE (valueText.fromFirstOccurrenceOf (".", false, false).length(), 4);
        }

        // Sorted by id in natural order, letter case ignored; every parameter exactly once.
        for (int i = 1; i < ids.size(); ++i)
            EXPECT_LT (ids[i - 1].compareNatural (ids[i], false), 0) << ids[i - 1] << " before " << ids[i];
        EXPECT_EQ (ids[0], "ampCh1Bass");
        EXPECT_EQ (ids[101], "unmudThresh");
        // From eq1k the order runs through eq2k, eq4k, eq8k, eq60, eq125 and eq250, so eq500 comes
        // seven places later.
        EXPECT_EQ (ids.indexOf ("eq1k") + 7, ids.indexOf ("eq500"));
        auto sortedAll = allIds;
        sortedAll.sortNatural();
        auto sortedIds = ids;
        sortedIds.sortNatural();
        // The strict order above already rules out repeats; equal lists then prove that no
        // parameter is missing and none is unknown.
        EXPECT_EQ (sortedIds, sortedAll);

        auto* irState = xml->getChildElement (102);
        EXPECT_EQ (irState->getTagName(), "orvVIXUserIRState");
        EXPECT_EQ (irState->getNumChildElements(), 0);
        const char* expectedIrState[][2] = { { "schemaVersion", "1" }, { "cab1UseUser", "0" }, { "cab2UseUser", "0" },
                                             { "cab1UserIndex", "0" }, { "cab2UserIndex", "0" }, { "cab1UserPath", "" },
                                             { "cab2UserPath", "" } };
        // Together with the loop over the seven expected names, the count rules out extra
        // attributes.
        EXPECT_EQ (irState->getNumAttributes(), 7);
        for (auto& a : expectedIrState)
        {
            // Presence is tested separately because a missing attribute reads as an empty string,
            // which would match the two empty paths.
            EXPECT_TRUE (irState->hasAttribute (a[0])) << a[0];
            EXPECT_EQ (irState->getStringAttribute (a[0]), a[1]) << a[0];
        }
    }
}

TEST (ShippedPresets, DefaultHoldsTheLayoutDefaultsWithItsThreeExceptions)
{
    OrvVixAmpAudioProcessor processor;
    juce::String defaultText;
    // If the file were not found the text would stay empty, the map too, and the size check would
    // end the test before any lookup.
    for (auto& f : shippedPresetFiles())
        if (f.file == "Default.orv")
            defaultText = f.text;
    const auto values = valuesOf (defaultText);
    ASSERT_EQ (values.size(), (size_t) 102);

    // The values where the shipped default preset departs from the parameter defaults. The
    // remaining parameters have to match the defaults, so a changed default calls for a changed
    // file.
    const std::map<juce::String, float> exceptions { { "delayRackSync", 1.0f }, { "reverbRackPredelay", 20.0f },
                                                     { "safeMode", 1.0f } };
    for (auto* raw : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (raw);
        const auto id = p->getParameterID();
        SCOPED_TRACE (id);
        ASSERT_EQ (values.count (id), (size_t) 1);
        const auto it = exceptions.find (id);
        const float expected = it != exceptions.end() ? it->second : plainDefault (*p);
        const float written = values.at (id).getFloatValue();
        // The written text lies just off the whole-hertz grid, so it is compared literally and
        // then once more after snapping, which brings 9000.001 to 9000.
        if (id == "cabEqLPF")
        {
            EXPECT_EQ (values.at (id), "9000.001");
            EXPECT_FLOAT_EQ (p->getNormalisableRange().snapToLegalValue (written), 9000.0f);
            continue;
        }
        EXPECT_NEAR (written, expected, 1.0e-5f);
    }
    // The loop would still pass if a default and the file changed together. These literal texts
    // would not.
    EXPECT_EQ (values.at ("cab1Index"), "1");
    EXPECT_EQ (values.at ("cab2Index"), "7");
    EXPECT_EQ (values.at ("chorusRackRate"), "0.15");
    EXPECT_EQ (values.at ("cabEqBypass"), "1");
}

TEST (ShippedPresets, PresetsDoWhatTheirNamesSay)
{
    std::map<juce::String, std::map<juce::String, juce::String>> presets;
    for (auto& f : shippedPresetFiles())
        presets[f.file.upToLastOccurrenceOf (".orv", false, false)] = valuesOf (f.text);
    // Both lookups throw for an unknown key, so a misspelled preset or id fails the test instead
    // of reading as 0.
    auto v = [&] (const char* preset, const char* id) { return presets.at (preset).at (id).getFloatValue(); };

    // Cleans: the CLEAN channel, its second gain stage low, no drive pedal.
    for (const char* clean : { "Clean Thick Chorus", "If These Cleans Could Talk", "The Warmest Clean",
                               "TQ Cristaline Clean", "Fingerpicking" })
    {
        SCOPED_TRACE (clean);
        // Channel 0 is the clean one and 1 is crunch, so the settings checked next are those of
        // the ampCh1 group.
        EXPECT_EQ (v (clean, "channelSwitch"), 0.0f);
        EXPECT_LE (v (clean, "ampCh1Vol2"), 3.0f);
        EXPECT_LE (v (clean, "ampCh1Master"), 5.0f);
        EXPECT_EQ (v (clean, "elegantePedalOn"), 0.0f);
        EXPECT_EQ (v (clean, "morsoPedalOn"), 0.0f);
    }

    // High gain that stays tight: CRUNCH pushed, the gate on, the tight switch on.
    EXPECT_EQ (v ("Tight Metal", "channelSwitch"), 1.0f);
    // Limits instead of exact numbers leave room to retune a preset as long as its character
    // stays.
    EXPECT_GE (v ("Tight Metal", "ampCh2Gain"), 8.0f);
    EXPECT_LT (v ("Tight Metal", "gateThreshold"), -0.05f);
    EXPECT_EQ (v ("Tight Metal", "ampCh2Djent"), 1.0f);

    // A big delay: on, loud in the mix, many repeats, long.
    EXPECT_EQ (v ("Big Delay Boy", "delayRackOn"), 1.0f);
    EXPECT_GE (v ("Big Delay Boy", "delayRackMix"), 0.4f);
    EXPECT_GE (v ("Big Delay Boy", "delayRackFeedback"), 0.55f);
    EXPECT_EQ (v ("Big Delay Boy", "delayRackSync"), 0.0f);
    EXPECT_GE (v ("Big Delay Boy", "delayRackTime"), 500.0f);

    // Band-limited like a phone line: the EQ on with its filters closed in.
    EXPECT_EQ (v ("Through A Telephone", "cabEqBypass"), 0.0f);
    // The two limits together keep the band between the filters inside 300 to 3500.
    EXPECT_GE (v ("Through A Telephone", "cabEqHPF"), 300.0f);
    EXPECT_LE (v ("Through A Telephone", "cabEqLPF"), 3500.0f);

    // Chorus and ambience where the names ask for them.
    EXPECT_EQ (v ("Clean Thick Chorus", "chorusRackOn"), 1.0f);
    EXPECT_GE (v ("Clean Thick Chorus", "chorusRackDepth"), 0.5f);
    EXPECT_EQ (v ("Reverb N Delay", "reverbRackOn"), 1.0f);
    EXPECT_EQ (v ("Reverb N Delay", "delayRackOn"), 1.0f);
    EXPECT_EQ (v ("TQ HiGain Amb Vib", "delayRackModMode"), 1.0f); // vibrato
    EXPECT_GE (v ("Expensive Ambiance", "reverbRackMix"), 0.35f);

    // Every shipped preset keeps the limiter on.
    for (auto& [name, values] : presets)
        EXPECT_EQ (values.at ("safeMode"), "1") << name;
}
