// The number rule, the merge on its own, and the guarded XML parsing.
#include <gtest/gtest.h>

#include "Presets/PresetValidation.h"
#include "TestHelpers.h"

using namespace orvLAB::presets;

// Checks both halves of the contract for a strict number: the return value for good and bad text,
// and what happens to the output argument in either case.
TEST (PresetValidation, StrictNumbers)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        { "1", true, 1 },      { "-0.5", true, -0.5 }, { ".5", true, 0.5 },  { "5.", true, 5 },
        { "+1e3", true, 1000 }, { "2.5E-1", true, 0.25 }, { " 3 ", true, 3 }, { "-0", true, 0 },
        { "", false, 0 },      { ".", false, 0 },     { "-", false, 0 },     { "1e", false, 0 },
        { "1e+", false, 0 },   { "1.2.3", false, 0 }, { "0x10", false, 0 },  { "1,5", false, 0 },
        { "inf", false, 0 },   { "nan", false, 0 },   { "1e999", false, 0 }, { "1 2", false, 0 },
        { "e5", false, 0 },    { "++1", false, 0 },   { "5 dB", false, 0 },  { "１", false, 0 },
    };
    for (auto& c : cases)
    {
        // A start value that no accepted case yields, so the checks below can tell an untouched
        // result from a written one.
        double v = -123.0;
        EXPECT_EQ (parseStrictNumber (c.text, v), c.ok) << c.text;
        if (c.ok)
        {
            // Zero compares equal to minus zero here, so the "-0" case does not pin the sign of
            // the result.
            EXPECT_DOUBLE_EQ (v, c.value) << c.text;
        }
        else
        {
            EXPECT_EQ (v, -123.0) << c.text << ": a refused text leaves the result alone";
        }
    }
}

// Runs the merge directly on a hand-made tree, without the validation step, to pin how it treats
// duplicates, strangers, out-of-range values and exclusions.
TEST (PresetValidation, MergeOnItsOwn)
{
    // The merge needs the real parameter set. The apvts reference below points into this
    // processor, so the processor has to stay alive for the whole test.
    OrvVixAmpAudioProcessor p;
    auto& apvts = p.getValueTreeState();

    // The children start as 0 eq60, 1 unknown, 2 other, 3 the second eq60, 4 eq250 and 5
    // inputGain. The checks below rely on this order.
    auto tree = juce::ValueTree::fromXml (R"(<OrvVixAmpParameters keep="1">
        <PARAM id="eq60" value="3"/><PARAM id="unknown" value="1"/><other id="eq125" x="1"/>
        <PARAM id="eq60" value="9"/><PARAM id="eq250" value="-99"/><PARAM id="inputGain" value="1"/>
      </OrvVixAmpParameters>)");
    ASSERT_TRUE (mergePresetParams (tree, apvts, { "inputGain" }));

    EXPECT_EQ (tree.getProperty ("keep").toString(), "1");
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", "eq60").getProperty ("value"), 3.0f) << "first occurrence wins";
    // -99 comes back as -12: an out-of-range number is limited, where malformed text makes the
    // merge fail.
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", "eq250").getProperty ("value"), -12.0f);
    EXPECT_FALSE (tree.getChildWithProperty ("id", "unknown").isValid()) << "dropped, not refused, without validation";
    // The "other" child starts at index 2 and moves up to 1 because the unknown PARAM before it is
    // dropped.
    EXPECT_TRUE (tree.getChild (1).hasType ("other")) << "other children stay in place";
    EXPECT_FLOAT_EQ ((float) tree.getChild (1).getProperty ("value"), 0.0f)
        << "a missing parameter's default goes to the first child carrying its id, whatever its type";
    EXPECT_FALSE (tree.getChildWithProperty ("id", "inputGain").isValid()) << "excluded ids are dropped and not added";

    int params = 0;
    // Counts by type, so "other" is left out. A surviving second eq60 or an extra PARAM for eq125
    // would raise the total.
    for (auto c : tree)
        params += c.hasType ("PARAM") ? 1 : 0;
    EXPECT_EQ (params, 100) << "every parameter except the excluded one, eq125 given by the 'other' child";
    // The input has no delayRackTime, so 250 can only come from the merge filling in the default.
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", "delayRackTime").getProperty ("value"), 250.0f);

    // Failures leave the tree as it was.
    auto wrongType = juce::ValueTree::fromXml ("<Other><PARAM id=\"eq60\" value=\"1\"/></Other>");
    // A ValueTree is a handle to shared data, so plain assignment would follow any change made by
    // the merge. Only createCopy gives an independent tree to compare with.
    const auto wrongCopy = wrongType.createCopy();
    EXPECT_FALSE (mergePresetParams (wrongType, apvts, {}));
    EXPECT_TRUE (wrongType.isEquivalentTo (wrongCopy));

    // The root type is right this time, so the refusal comes from the decimal comma, which
    // StrictNumbers also lists as bad.
    auto badValue = juce::ValueTree::fromXml ("<OrvVixAmpParameters><PARAM id=\"eq60\" value=\"1,5\"/></OrvVixAmpParameters>");
    const auto badCopy = badValue.createCopy();
    EXPECT_FALSE (mergePresetParams (badValue, apvts, {}));
    EXPECT_TRUE (badValue.isEquivalentTo (badCopy));
}

TEST (PresetValidation, ValidationReportsItsReason)
{
    OrvVixAmpAudioProcessor p;
    // The two eq60 entries disagree, 1 against 2. Validation refuses this, while the merge on its
    // own keeps the first occurrence.
    auto xml = juce::parseXML ("<OrvVixAmpParameters><PARAM id=\"eq60\" value=\"1\"/><PARAM id=\"eq60\" value=\"2\"/></OrvVixAmpParameters>");
    juce::String reason;
    EXPECT_FALSE (validatePresetXml (*xml, p.getValueTreeState(), {}, {}, {}, &reason));
    EXPECT_EQ (reason, "conflicting values for eq60");

    // Extra ids and alternative roots, which this system's callers never pass.
    auto alt = juce::parseXML ("<Alt><STATE><PARAM id=\"future\" value=\"1\"/></STATE></Alt>");
    // This call and the next differ only in the list of extra ids, which shows that "future" is
    // what decides, not the Alt root.
    EXPECT_TRUE (validatePresetXml (*alt, p.getValueTreeState(), { "future" }, { "Alt" }, {}));
    EXPECT_FALSE (validatePresetXml (*alt, p.getValueTreeState(), {}, { "Alt" }, {}));
    // Holds no PARAM at all, so the nesting of STATE is what gets it refused: one level passes
    // above, three do not.
    auto deep = juce::parseXML ("<Alt><STATE><STATE><STATE/></STATE></STATE></Alt>");
    EXPECT_FALSE (validatePresetXml (*deep, p.getValueTreeState(), {}, { "Alt" }, {}));
}

TEST (PresetValidation, TextThatNeverReachesTheParser)
{
    // Builds elements nested to the given depth; nest (2) is <a x=">"><a x=">"></a></a>. The
    // quoted ">" would mislead a scanner that ends a tag at the first such character.
    auto nest = [] (int depth)
    {
        juce::String s;
        for (int i = 0; i < depth; ++i)
            s << "<a x=\">\">";
        for (int i = 0; i < depth; ++i)
            s << "</a>";
        return s;
    };
    // The limit is inclusive: exactly the maximum depth passes, and one level more is refused.
    EXPECT_TRUE (isXmlTextAcceptable (nest (maxXmlNestingDepth)));
    EXPECT_FALSE (isXmlTextAcceptable (nest (maxXmlNestingDepth + 1)));
    // Ten thousand elements but only two levels deep, so the limit has to count open elements, not
    // the total.
    EXPECT_TRUE (isXmlTextAcceptable ("<r>" + juce::String::repeatedString ("<e/>", 10000) + "</r>")) << "siblings are fine";
    EXPECT_TRUE (isXmlTextAcceptable ("<?xml version=\"1.0\"?><!-- <!DOCTYPE x> --><r><![CDATA[<!ENTITY y>]]></r>"));
    EXPECT_FALSE (isXmlTextAcceptable ("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>"));
    EXPECT_FALSE (isXmlTextAcceptable ("<r><!ELEMENT r ANY></r>"));
    // The parsing function applies the same rule as the check and reports the refusal as a null
    // pointer.
    EXPECT_EQ (parseXmlTextSafely ("<!DOCTYPE r><r/>"), nullptr);

    // JUCE's parser never returns from a processing instruction followed by text inside an
    // element; only the declaration before the root is let through.
    EXPECT_FALSE (isXmlTextAcceptable ("<a><?x?>b</a>"));
    // The same declaration is accepted at the start and refused inside the element, so its
    // position matters, not its text.
    EXPECT_FALSE (isXmlTextAcceptable ("<?xml version=\"1.0\"?><a><b/><?xml version=\"1.0\"?></a>"));
    EXPECT_TRUE (isXmlTextAcceptable ("<?xml version=\"1.0\"?>\n<?other?><!-- c --><a/>"));
    EXPECT_FALSE (isXmlTextAcceptable ("<a><b x=\"1\" y</b<?x y=\"z\">\n?>.</a>")) << "resumed mid-tag after an error";
    EXPECT_FALSE (isXmlTextAcceptable ("<a><b x=\"<?x?>\"/>.</a>")) << "inside a tag, an error can make it content";
    EXPECT_FALSE (isXmlTextAcceptable ("<a>t</a<?x?>>u"));

    // In a comment or a CDATA section "<?" is no processing instruction.
    EXPECT_TRUE (isXmlTextAcceptable ("<a><!-- written by <?tool?> --><b/>text</a>"));
    EXPECT_TRUE (isXmlTextAcceptable ("<a><![CDATA[<?x?>]]>text</a>"));
    auto commented = parseXmlTextSafely ("<a><!-- <?x?> -->t<b/>u</a>");
    ASSERT_NE (commented, nullptr);
    // The text on both sides of the comment survives, and the comment itself adds nothing.
    EXPECT_EQ (commented->getAllSubText(), "tu");
    // JUCE keeps text as child elements, so the three are "t", b and "u".
    EXPECT_EQ (commented->getNumChildElements(), 3);
    // The section ends in an unclosed "<?", so a scan looking for a matching "?>" there would run
    // past the section's end.
    auto cdata = parseXmlTextSafely ("<a><![CDATA[1<?2?>3<?]]></a>");
    ASSERT_NE (cdata, nullptr);
    EXPECT_EQ (cdata->getAllSubText(), "1<?2?>3<?") << "the section's text is kept whole";
    EXPECT_NE (parseXmlTextSafely ("<r a=\"&amp;&lt;&#65;\"/>"), nullptr) << "predefined and numeric references are plain text";
}

TEST (PresetValidation, BinaryFormChecks)
{
    // Builds the binary form: four magic bytes, a little-endian 32-bit length, then the text. The
    // length is passed separately so that a case can declare something other than what it holds.
    auto blob = [] (const std::string& text, int declared)
    {
        juce::MemoryBlock m;
        m.append ("VC2!", 4);
        const auto len = juce::ByteOrder::swapIfBigEndian ((juce::uint32) declared);
        m.append (&len, 4);
        m.append (text.data(), text.size());
        return m;
    };
    const std::string doc = "<r a=\"1\"/>";
    // The text is 10 bytes and the blob 19: 8 of header, 10 of text and a terminating zero that
    // the declared length leaves out.
    auto ok = blob (doc + '\0', (int) doc.size());
    EXPECT_NE (parseBinaryXmlSafely (ok.getData(), ok.getSize()), nullptr);

    // Declares 10 bytes of text but carries 6, so trusting the length would read past the end of
    // the block.
    auto cut = blob (doc.substr (0, 6), (int) doc.size());
    EXPECT_EQ (parseBinaryXmlSafely (cut.getData(), cut.getSize()), nullptr) << "shorter than declared";
    auto zero = blob (doc, 0);
    EXPECT_EQ (parseBinaryXmlSafely (zero.getData(), zero.getSize()), nullptr);
    // Stored as unsigned, -4 becomes 4294967292, so the length has to be refused whichever way it
    // is read.
    auto negative = blob (doc, -4);
    EXPECT_EQ (parseBinaryXmlSafely (negative.getData(), negative.getSize()), nullptr);
    auto invalid = blob ("<r a=\"\xff\xfe\"/>", 9);
    EXPECT_EQ (parseBinaryXmlSafely (invalid.getData(), invalid.getSize()), nullptr) << "not UTF-8";
    // The length is right, 4 + 2 = 6, but 0xE2 opens a three-byte UTF-8 sequence and only two
    // bytes are there. A decoder has to stop at the end instead of fetching the third.
    auto truncatedSequence = blob ("<r/>\xe2\x82", 6);
    EXPECT_EQ (parseBinaryXmlSafely (truncatedSequence.getData(), truncatedSequence.getSize()), nullptr);
    // A good blob cut down to its 8 header bytes, with no text after them.
    EXPECT_EQ (parseBinaryXmlSafely (ok.getData(), 8), nullptr);
    EXPECT_EQ (parseBinaryXmlSafely (doc.data(), doc.size()), nullptr) << "no magic";
}

// Files found by fuzzing parsePresetDocument: damaged presets with XML declarations inside
// elements. Each used to hang the parser; each must be refused at once.
TEST (PresetValidation, FuzzRegressionParserHangs)
{
    for (const char* name : { "parser-hang-processing-instruction.orv", "parser-hang-after-attribute-error.orv" })
    {
        const auto file = juce::File (ORV_SOURCE_DIR).getChildFile ("tests/Presets/Fixtures").getChildFile (name);
        juce::MemoryBlock bytes;
        // Stops here if the fixture cannot be read, since a refusal of empty data would say
        // nothing about the damaged preset.
        ASSERT_TRUE (file.loadFileAsData (bytes)) << name;

        OrvVixAmpAudioProcessor p;
        juce::ValueTree tree;
        // Taken after loading the file and building the processor, so the 1000 ms limit covers the
        // parse alone.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (p.parsePresetDocument (bytes.getData(), (int) bytes.getSize(), tree)) << name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << name;
    }
}
