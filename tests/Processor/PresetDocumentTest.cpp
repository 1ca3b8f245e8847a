// Preset documents: what buildPresetDocument writes, the value texts, and the strict
// acceptance rules of parsePresetDocument.
#include <gtest/gtest.h>

#include "Processor/PresetDocument.h"
#include "StateTestSupport.h"

using namespace statetest;

namespace
{
// Turns a processor's parameter state into preset document text and reads such text back, checking
// the exact bytes written, how values are rounded, and which inputs are refused. Small helpers
// wrap the two processor calls and frame test input in a valid root element, so a table case
// differs from an accepted document just where it means to. The parser hands its result back
// through a tree argument, from which values are looked up by parameter id. One test runs both
// directions in a row with random values, and another feeds the same document as text and in
// binary form and expects equal trees.
juce::String build (OrvVixAmpAudioProcessor& p)
{
    return p.buildPresetDocument (p.getValueTreeState().copyState());
}

// The size handed over is the count of UTF-8 bytes, not of characters, so the text is converted
// first and kept in a local for the length of the call.
bool parse (OrvVixAmpAudioProcessor& p, const juce::String& text, juce::ValueTree& out)
{
    const auto utf8 = text.toStdString();
    return p.parsePresetDocument (utf8.data(), (int) utf8.size(), out);
}

// An id that is not in the tree reads as 0, because a missing child has a void property and that
// casts to zero. An expected 0 therefore says nothing about presence by itself.
float valueOf (const juce::ValueTree& tree, const juce::String& id)
{
    return (float) tree.getChildWithProperty ("id", id).getProperty ("value");
}

// A preset document text listing only the given PARAM lines.
juce::String documentWith (const juce::String& children, const juce::String& rootAttributes = {})
{
    // The space after presetSchemaVersion="2" matters: the schema version 1 case removes the
    // attribute together with that space. If the spacing changes here, that replace finds nothing
    // and the root carries the attribute twice.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvVixAmpParameters presetSchemaVersion=\"2\" "
           "productVersion=\"1.5.0\" " + rootAttributes + ">\n" + children + "\n</OrvVixAmpParameters>\n";
}
} // namespace

TEST (PresetDocument, BuildWritesSortedParamsAndTheDefaultUserIrState)
{
    OrvVixAmpAudioProcessor p;
    auto state = p.getValueTreeState().copyState();
    // Three properties with three fates: the panel flag is written out, uiLastTab is dropped, and
    // the schema version 7 is overwritten with the current one.
    state.setProperty ("pedalsPanelVisible", 1, nullptr);
    state.setProperty ("uiLastTab", 3, nullptr);
    state.setProperty ("presetSchemaVersion", 7, nullptr);
    const auto text = p.buildPresetDocument (state);

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With the CR LF pairs removed, any line feed still in the text must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OrvVixAmpParameters");
    // The exact count is what proves uiLastTab was left out. The order shows that an existing
    // schema version keeps its place while the product version is added at the end.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "pedalsPanelVisible");
    EXPECT_EQ (xml->getAttributeName (1), "presetSchemaVersion"); // replaced in place
    EXPECT_EQ (xml->getAttributeValue (1), "2");
    EXPECT_EQ (xml->getAttributeName (2), "productVersion");
    EXPECT_EQ (xml->getAttributeValue (2), "1.5.0");

    // 102 parameters come first, then the single user IR state at index 102.
    ASSERT_EQ (xml->getNumChildElements(), 103);
    juce::StringArray ids;
    for (int i = 0; i < 102; ++i)
    {
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), "PARAM");
        ids.add (xml->getChildElement (i)->getStringAttribute ("id"));
    }
    EXPECT_EQ (ids[0], "ampCh1Bass");
    EXPECT_EQ (ids[101], "unmudThresh");
    const int eq = ids.indexOf ("eq1k");
    // Natural order compares runs of digits as numbers, giving 1, 2, 4, 8, 60, 125, 250, 500. A
    // plain character sort would put eq125 ahead of eq1k.
    EXPECT_EQ (ids.joinIntoString (",", eq, 8), "eq1k,eq2k,eq4k,eq8k,eq60,eq125,eq250,eq500");

    // This pins the attribute order and also the line wrap: the break falls after the fourth
    // attribute, and the next line is padded to line up under the first one.
    EXPECT_TRUE (text.contains ("<orvVIXUserIRState schemaVersion=\"1\" cab1UseUser=\"0\" cab2UseUser=\"0\" cab1UserIndex=\"0\"\r\n"
                                "                     cab2UserIndex=\"0\" cab1UserPath=\"\" cab2UserPath=\"\"/>"))
        << text.fromFirstOccurrenceOf ("<orvVIX", true, false);
    EXPECT_FALSE (text.contains ("orvVIXPresetDocument"));
}

// The parameter's own range acts before any digits are written, which decides ties. For eq60 at
// -3.25, (-3.25 + 12) / 0.1 = 87.5 goes up to step 88, so the text is -12 + 8.8 = "-3.2"; rounding
// the raw value away from zero would give "-3.3".
TEST (PresetDocument, ValueTexts)
{
    OrvVixAmpAudioProcessor p;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        { "ampCh1Bass", 0.25f, "0.25" },         // continuous: up to four decimals
        { "ampCh1Bass", 5.0f, "5" },
        { "ampCh1Bass", -0.00001f, "0" },        // clamped, never "-0"
        { "ampCh1Bass", 0.03125f, "0.0313" },    // an exact tie rounds away from zero
        { "ampCh1Bass", 1.23456789f, "1.2346" },
        { "reverbRackLpf", 6000.0f, "6000" },    // whole steps
        { "delayRackTime", 250.4f, "250" },      // snapped to its step
        { "eq60", 99.0f, "12" },                 // clamped into the range
        { "eq60", -3.25f, "-3.2" },             // the range snaps first: step 88 of -12 + 0.1 n
        { "delayRackMix", 0.5f, "0.5" },
        { "delayRackFeedback", 0.0625f, "0.063" },
        { "inputGain", -0.1f, "-0.1" },
        { "cab1Delay", 1.0f, "1" },
    };
    for (auto& c : cases)
        EXPECT_EQ (formatPresetParamValue (*testutil::param (p, c.id), c.value), juce::String (c.text)) << c.id << " " << c.value;
}

TEST (PresetDocument, SaveAndLoadGiveBackTheSameValues)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random rng (5);
    OrvVixAmpAudioProcessor p;
    for (auto* raw : p.getParameters())
        raw->setValueNotifyingHost (rng.nextFloat());
    const auto text = build (p);

    const auto xml = juce::parseXML (text);
    for (auto* e : xml->getChildIterator())
        if (e->getTagName() == "PARAM")
        {
            const auto v = e->getStringAttribute ("value");
            // A text without a point yields an empty string here, so whole numbers pass with a
            // length of 0.
            EXPECT_LE (v.fromFirstOccurrenceOf (".", false, false).length(), 4) << v;
            EXPECT_FALSE (v.containsChar ('.') && v.endsWithChar ('0')) << v;
        }

    juce::ValueTree tree;
    ASSERT_TRUE (parse (p, text, tree));
    for (auto& [id, original] : plainValues (p))
    {
        // Stepped values come back exactly; continuous ones within the four written decimals.
        const auto& range = testutil::param (p, id)->getNormalisableRange();
        // Rounding to four decimals moves a value by at most half of 0.0001, hence 0.00005 plus a
        // little room for float error.
        const float tolerance = range.interval > 0 ? 1.0e-4f : 0.5e-4f + 1.0e-6f;
        // For large values float precision is coarser than the fixed tolerance, so a relative one
        // takes over: at 6000 it allows 0.006.
        EXPECT_NEAR (valueOf (tree, id), original, juce::jmax (tolerance, std::abs (original) * 1.0e-6f)) << id;
    }
}

TEST (PresetDocument, ParseAcceptanceTable)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    } cases[] = {
        { "no PARAM at all", documentWith (""), true },
        { "some parameters", documentWith ("<PARAM id=\"eq60\" value=\"3\"/>"), true },
        { "equal duplicates", documentWith ("<PARAM id=\"eq60\" value=\"0.5\"/><PARAM id=\"eq60\" value=\".50\"/>"), true },
        { "exponent", documentWith ("<PARAM id=\"eq60\" value=\"2e1\"/>"), true },
        { "blanks", documentWith ("<PARAM id=\"eq60\" value=\" 20 \"/>"), true },
        { "user IR state with other attributes",
          documentWith ("<orvVIXUserIRState schemaVersion=\"9\" future=\"x\"><ir path=\"/a.wav\"/></orvVIXUserIRState>"), true },
        { "schema version 1", documentWith ("", "presetSchemaVersion=\"1\"").replace ("presetSchemaVersion=\"2\" ", ""), true },
        { "<? in a comment", documentWith ("<!-- saved by <?tool version=\"2\"?> --><PARAM id=\"eq60\" value=\"3\"/>"), true },
        { "processing instruction after the prolog", documentWith ("<?tool x?><PARAM id=\"eq60\" value=\"3\"/>"), false },

        { "unknown id", documentWith ("<PARAM id=\"ampCh9Bass\" value=\"1\"/>"), false },
        { "conflicting duplicates", documentWith ("<PARAM id=\"eq60\" value=\"0.5\"/><PARAM id=\"eq60\" value=\"0.6\"/>"), false },
        { "unit", documentWith ("<PARAM id=\"eq60\" value=\"20 Hz\"/>"), false },
        { "hex", documentWith ("<PARAM id=\"eq60\" value=\"0x14\"/>"), false },
        { "inf", documentWith ("<PARAM id=\"eq60\" value=\"inf\"/>"), false },
        { "not finite", documentWith ("<PARAM id=\"eq60\" value=\"1e999\"/>"), false },
        { "lower-case param", documentWith ("<param id=\"eq60\" value=\"1\"/>"), false },
        { "root in lower case", documentWith ("").replace ("OrvVixAmpParameters", "orvvixampparameters"), false },
        { "host-state document child", documentWith ("<orvVIXPresetDocument currentPresetPath=\"x\"/>"), false },
        { "STATE child", documentWith ("<STATE/>"), false },
        { "two user IR states", documentWith ("<orvVIXUserIRState/><orvVIXUserIRState/>"), false },
        { "user IR state in other letter case", documentWith ("<orvvixuserirstate/>"), false },
        { "non-ir child in user IR state", documentWith ("<orvVIXUserIRState><file path=\"/a.wav\"/></orvVIXUserIRState>"), false },
        { "nested ir", documentWith ("<orvVIXUserIRState><ir path=\"/a.wav\"><x/></ir></orvVIXUserIRState>"), false },
        { "doctype", "<!DOCTYPE OrvVixAmpParameters [<!ENTITY e \"1\">]>" + documentWith ("<PARAM id=\"eq60\" value=\"&e;\"/>"), false },
        { "not XML", "hello", false },
        { "empty", "", false },
    };

    OrvVixAmpAudioProcessor p;
    for (auto& c : cases)
    {
        // The tree starts out valid on purpose. Otherwise the check for an invalid tree after a
        // refusal would pass even if the parser never touched its output.
        juce::ValueTree tree ("junk");
        EXPECT_EQ (parse (p, c.text, tree), c.accepted) << c.what;
        EXPECT_EQ (tree.isValid(), c.accepted) << c.what << ": a refused parse leaves an invalid tree";
    }
}

TEST (PresetDocument, ParsedTreeIsCanonical)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "eq125", 5.0f); // must not leak into the result
    juce::ValueTree tree;
    // Three parameters are listed, each needing a correction, and there is no user IR state. The
    // replace raises the schema version to 3, which shows that a higher number is accepted and
    // comes back as 2.
    ASSERT_TRUE (parse (p, documentWith ("<PARAM id=\"eq60\" value=\"2e1\"/><PARAM id=\"cabEqLPF\" value=\"9000.001\"/>"
                                         "<PARAM id=\"delayRackTime\" value=\"5000\"/>",
                                         "uiLastTab=\"2\" tunerFastModeSession=\"1\" uiShortcutsEnabled=\"0\" "
                                         "advancedPanelVisible=\"1\"").replace ("presetSchemaVersion=\"2\"", "presetSchemaVersion=\"3\""),
                     tree));

    EXPECT_FLOAT_EQ (valueOf (tree, "eq60"), 12.0f);         // 20 clamped to the end of the range
    EXPECT_FLOAT_EQ (valueOf (tree, "cabEqLPF"), 9000.0f);   // snapped to its whole-hertz steps
    EXPECT_FLOAT_EQ (valueOf (tree, "delayRackTime"), 2000.0f);
    EXPECT_FLOAT_EQ (valueOf (tree, "eq125"), 0.0f);          // missing: the default
    // The parser fills in what the text left out: 99 parameters and the user IR state, at its
    // usual place after the parameters.
    EXPECT_EQ (tree.getNumChildren(), 103);
    EXPECT_TRUE (tree.getChild (102).hasType ("orvVIXUserIRState"));
    EXPECT_FALSE (tree.hasProperty ("uiLastTab"));
    EXPECT_FALSE (tree.hasProperty ("tunerFastModeSession"));
    EXPECT_FALSE (tree.hasProperty ("uiShortcutsEnabled"));
    EXPECT_EQ (tree.getProperty ("advancedPanelVisible").toString(), "1");
    EXPECT_EQ ((int) tree.getProperty ("presetSchemaVersion"), 2);
    EXPECT_EQ (tree.getProperty ("productVersion").toString(), "1.5.0");
}

TEST (PresetDocument, BinaryFormLoadsLikeText)
{
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "eq4k", -2.5f);
    const auto text = build (p);
    const auto binary = encodeText (text);

    juce::ValueTree fromText, fromBinary;
    ASSERT_TRUE (parse (p, text, fromText));
    ASSERT_TRUE (p.parsePresetDocument (binary.getData(), (int) binary.getSize(), fromBinary));
    // Equivalence compares types, properties and children all the way down. Plain == on value
    // trees would ask whether both refer to the same node, which two separate parses never do.
    EXPECT_TRUE (fromText.isEquivalentTo (fromBinary));
}

// The bank follows from the file name alone: a leading "TQ" in either letter case selects one
// bank, and the other names tried here, the empty one included, fall back to Factory.
TEST (PresetDocument, ShippedPresetBank)
{
    EXPECT_EQ (OrvVixAmpAudioProcessor::getShippedPresetBank ("tq crunch.ORV"), "Tavrenne");
    EXPECT_EQ (OrvVixAmpAudioProcessor::getShippedPresetBank ("TQ Open chords.orv"), "Tavrenne");
    EXPECT_EQ (OrvVixAmpAudioProcessor::getShippedPresetBank ("Default.orv"), "Factory");
    EXPECT_EQ (OrvVixAmpAudioProcessor::getShippedPresetBank (""), "Factory");
}
